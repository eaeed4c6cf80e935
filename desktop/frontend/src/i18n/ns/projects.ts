// Texts of the Projects and Sessions views, English and Dutch: the namespace `projects`.
import type { Texts } from "../texts";

export const en = {
  title: "Projects",
} as const;

export const nl: Texts<typeof en> = {
  title: "Projecten",
};
