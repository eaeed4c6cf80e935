// The route table: every page the store's `route` can name, the lazily loaded module that shows
// it, and the navigation entry (group, label, icon) of the thirteen routes that have one.
import {
  Activity,
  BookOpen,
  FileChartColumn,
  FolderGit2,
  Gauge,
  Info,
  Network,
  Radar,
  ScanSearch,
  Settings,
  Stethoscope,
  UserSearch,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { loadPageTexts, type TranslationKey } from "../i18n/translate";
import type { Route } from "../store/store";

type PageLoader = () => Promise<{ default: ComponentType }>;

/**
 * A lazily loaded module, shown only once the page texts are in as well (they load with the first
 * one). React keeps a failed load for good, so `retry` starts over with a fresh lazy component
 * that fetches the module, and the texts when they failed, again.
 */
export interface LazyModule {
  readonly Component: LazyExoticComponent<ComponentType>;
  retry(): void;
}

export function lazyModule(load: PageLoader): LazyModule {
  const loadWithTexts = () => Promise.all([load(), loadPageTexts()]).then(([module]) => module);
  let current = lazy(loadWithTexts);
  return {
    get Component() {
      return current;
    },
    retry() {
      current = lazy(loadWithTexts);
    },
  };
}

const projects = lazyModule(() => import("../pages/projects/ProjectsPage"));

/** The page module of every route; "projects" and "sessions" share one. */
export const PAGES: Readonly<Record<Route, LazyModule>> = {
  overview: lazyModule(() => import("../pages/overview/OverviewPage")),
  live: lazyModule(() => import("../pages/live/LivePage")),
  sources: lazyModule(() => import("../pages/sources/SourcesPage")),
  findings: lazyModule(() => import("../pages/findings/FindingsPage")),
  exposure: lazyModule(() => import("../pages/exposure/ExposurePage")),
  projects,
  sessions: projects,
  privacy: lazyModule(() => import("../pages/privacy/PrivacyPage")),
  remediation: lazyModule(() => import("../pages/remediation/RemediationPage")),
  reports: lazyModule(() => import("../pages/reports/ReportsPage")),
  rules: lazyModule(() => import("../pages/rules/RulesPage")),
  diagnostics: lazyModule(() => import("../pages/diagnostics/DiagnosticsPage")),
  settings: lazyModule(() => import("../pages/settings/SettingsPage")),
  about: lazyModule(() => import("../pages/about/AboutPage")),
};

/** The first-run setup: loaded like a page, but not a route. */
export const ONBOARDING: LazyModule = lazyModule(
  () => import("../pages/onboarding/OnboardingPage"),
);

export interface NavEntry {
  route: Route;
  label: TranslationKey;
  icon: LucideIcon;
}

export interface NavGroup {
  label: TranslationKey;
  entries: readonly NavEntry[];
}

/** The sidebar's groups and entries, in display order; the palette lists the routes the same way. */
export const NAV_GROUPS: readonly NavGroup[] = [
  {
    label: "nav.groupMonitor",
    entries: [
      { route: "overview", label: "nav.overview", icon: Gauge },
      { route: "live", label: "nav.live", icon: Activity },
      { route: "sources", label: "nav.sources", icon: Radar },
    ],
  },
  {
    label: "nav.groupAnalyze",
    entries: [
      { route: "findings", label: "nav.findings", icon: ScanSearch },
      { route: "exposure", label: "nav.exposure", icon: Network },
      { route: "projects", label: "nav.projects", icon: FolderGit2 },
      { route: "privacy", label: "nav.privacy", icon: UserSearch },
    ],
  },
  {
    label: "nav.groupRespond",
    entries: [
      { route: "remediation", label: "nav.remediation", icon: Wrench },
      { route: "reports", label: "nav.reports", icon: FileChartColumn },
      { route: "rules", label: "nav.rules", icon: BookOpen },
    ],
  },
  {
    label: "nav.groupSystem",
    entries: [
      { route: "diagnostics", label: "nav.diagnostics", icon: Stethoscope },
      { route: "settings", label: "nav.settings", icon: Settings },
      { route: "about", label: "nav.about", icon: Info },
    ],
  },
];

export const NAV_ENTRIES: readonly NavEntry[] = NAV_GROUPS.flatMap((g) => g.entries);

/** The navigation entry marked current for a route: the Sessions view belongs to Projects. */
export function navRouteOf(route: Route): Route {
  return route === "sessions" ? "projects" : route;
}
