// Texts of the Privacy Center page, English and Dutch: the namespace `privacy`.
import type { Texts } from "../texts";

export const en = {
  title: "Privacy Center",
} as const;

export const nl: Texts<typeof en> = {
  title: "Privacycentrum",
};
