// Texts of the Exposure Map page, English and Dutch: the namespace `exposureMap`.
import type { Texts } from "../texts";

export const en = {
  title: "Exposure Map",
} as const;

export const nl: Texts<typeof en> = {
  title: "Blootstellingskaart",
};
