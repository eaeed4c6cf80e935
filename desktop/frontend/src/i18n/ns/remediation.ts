// Texts of the Remediation page, English and Dutch: the namespace `remediation`.
import type { Texts } from "../texts";

export const en = {
  title: "Remediation",
} as const;

export const nl: Texts<typeof en> = {
  title: "Herstel",
};
