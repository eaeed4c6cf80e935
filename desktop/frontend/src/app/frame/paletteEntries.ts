// The command palette's entries and how a query filters them.
import {
  Languages,
  ListChecks,
  Moon,
  ScanSearch,
  Sun,
  UserSearch,
  type LucideIcon,
} from "lucide-react";
import type { TranslationKey } from "../../i18n/translate";
import type { Lang } from "../../i18n/translate";
import type { ScanMode } from "../../ipc/types";
import type { Route, Theme } from "../../store/store";
import { NAV_ENTRIES } from "../routes";

export type PaletteAction =
  | { kind: "navigate"; route: Route }
  | { kind: "scan"; mode: ScanMode }
  | { kind: "theme"; theme: Theme }
  | { kind: "lang"; lang: Lang };

export interface PaletteEntry {
  id: string;
  label: string;
  icon: LucideIcon;
  action: PaletteAction;
}

/** What running an entry may call. */
export interface PaletteActions {
  navigate(route: Route): void;
  startScan(options: { mode: ScanMode }): Promise<void>;
  setTheme(theme: Theme): void;
  setLang(lang: Lang): void;
}

const SCANS: readonly [string, TranslationKey, ScanMode, LucideIcon][] = [
  ["scan-quick", "actions.quickScan", "quick", ScanSearch],
  ["scan-full", "actions.fullScan", "full", ScanSearch],
  ["scan-deep", "actions.deepScan", "deep", ScanSearch],
  ["scan-privacy", "actions.privacyScan", "privacy", UserSearch],
];

/**
 * The 22 entries in display order: the navigation routes, the four scans, the two themes, the two
 * languages (their labels are the same in every language) and a second way to Remediation.
 */
export function paletteEntries(t: (key: TranslationKey) => string): PaletteEntry[] {
  const settings = t("nav.settings");
  return [
    ...NAV_ENTRIES.map((e): PaletteEntry => ({
      id: e.route,
      label: t(e.label),
      icon: e.icon,
      action: { kind: "navigate", route: e.route },
    })),
    ...SCANS.map(([id, key, mode, icon]): PaletteEntry => ({
      id,
      label: t(key),
      icon,
      action: { kind: "scan", mode },
    })),
    {
      id: "theme-dark",
      label: `${settings}: ${t("theme.dark")}`,
      icon: Moon,
      action: { kind: "theme", theme: "dark" },
    },
    {
      id: "theme-light",
      label: `${settings}: ${t("theme.light")}`,
      icon: Sun,
      action: { kind: "theme", theme: "light" },
    },
    {
      id: "lang-en",
      label: "Language: English",
      icon: Languages,
      action: { kind: "lang", lang: "en" },
    },
    {
      id: "lang-nl",
      label: "Taal: Nederlands",
      icon: Languages,
      action: { kind: "lang", lang: "nl" },
    },
    {
      id: "remediation-checklist",
      label: t("nav.remediation"),
      icon: ListChecks,
      action: { kind: "navigate", route: "remediation" },
    },
  ];
}

/** The entries whose label contains the query, ignoring case; the empty query keeps all. */
export function filterEntries(entries: readonly PaletteEntry[], query: string): PaletteEntry[] {
  const q = query.toLowerCase();
  return entries.filter((e) => e.label.toLowerCase().includes(q));
}

export function runPaletteAction(action: PaletteAction, actions: PaletteActions): void {
  switch (action.kind) {
    case "navigate":
      actions.navigate(action.route);
      break;
    case "scan":
      void actions.startScan({ mode: action.mode });
      break;
    case "theme":
      actions.setTheme(action.theme);
      break;
    case "lang":
      actions.setLang(action.lang);
      break;
  }
}
