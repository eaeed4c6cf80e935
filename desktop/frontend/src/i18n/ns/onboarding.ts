// Texts of the first-run setup, English and Dutch: the namespace `onboarding`.
import type { Texts } from "../texts";

export const en = {
  title: "Set up Quorvane",
} as const;

export const nl: Texts<typeof en> = {
  title: "Quorvane instellen",
};
