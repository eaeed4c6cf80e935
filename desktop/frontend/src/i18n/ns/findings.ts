// Texts of the Findings page, English and Dutch. The finding details drawer's texts are the group
// `drawer` of this namespace; they live in findingsDrawer.ts.
import type { Texts } from "../texts";

export const en = {
  title: "Findings",
} as const;

export const nl: Texts<typeof en> = {
  title: "Bevindingen",
};
