// Texts of the Settings page, English and Dutch: the namespace `settings`.
import type { Texts } from "../texts";

export const en = {
  title: "Settings",
} as const;

export const nl: Texts<typeof en> = {
  title: "Instellingen",
};
