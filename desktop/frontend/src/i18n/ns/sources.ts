// Texts of the AI Sources page and scan setup (also the first-run setup's source steps), English and Dutch: the namespace `sources`.
import type { Texts } from "../texts";

export const en = {
  title: "AI Sources",
} as const;

export const nl: Texts<typeof en> = {
  title: "AI-bronnen",
};
