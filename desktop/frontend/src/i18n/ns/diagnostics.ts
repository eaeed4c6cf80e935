// Texts of the Diagnostics page, English and Dutch: the namespace `diagnostics`.
import type { Texts } from "../texts";

export const en = {
  title: "Diagnostics",
} as const;

export const nl: Texts<typeof en> = {
  title: "Diagnostiek",
};
