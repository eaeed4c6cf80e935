// The header: palette button, demo badge, last-scan text, scan control, language and theme.
import { Languages, Moon, Search, Sun } from "lucide-react";
import { IconButton, Kbd } from "../../components";
import { useRelativeTime } from "../../i18n/clock";
import { useLang, useTranslate } from "../../i18n/hooks";
import { appStore, resultsPhase, useAppStore } from "../../store/store";
import { ScanControl } from "./ScanControl";

function LastScan() {
  const t = useTranslate();
  const lang = useLang();
  const finishedAt = useAppStore((s) => s.snapshot?.last_run?.finished_at ?? null);
  const when = useRelativeTime(finishedAt, lang);
  // Without a snapshot nothing is known about past scans yet: it is loading, or it failed.
  const known = useAppStore((s) => s.snapshot !== null);
  const failed = useAppStore((s) => s.snapshot === null && s.loadError !== null);
  // A scan whose results are not shown yet: while its run is saved the scan control beside says
  // so, then this line until they are shown; never the older state.
  const results = useAppStore(resultsPhase);
  if (failed || results === "saving") return null;
  return (
    // Shown only from 1280 px wide.
    <span className="hidden text-xs whitespace-nowrap text-fg-subtle xl:inline">
      {results === "loading"
        ? t("scan.loadingResults")
        : !known
          ? t("misc.loading")
          : finishedAt === null
            ? t("scan.noData")
            : t("scan.lastScan", { when })}
    </span>
  );
}

export function AppHeader() {
  const t = useTranslate();
  const lang = useLang();
  const theme = useAppStore((s) => s.theme);
  const demo = useAppStore((s) => s.info?.demo === true);
  const store = appStore.getState;

  return (
    <header className="flex h-14 shrink-0 items-center gap-3 border-b border-line bg-surface/80 px-5 backdrop-blur">
      <button
        type="button"
        className="flex h-8 w-72 items-center gap-2 rounded-lg border border-line bg-surface-2 px-2.5 text-left text-[13px] text-fg-subtle transition-colors hover:border-line-strong"
        onClick={() => {
          store().setPalette(true);
        }}
      >
        <Search size={14} aria-hidden="true" />
        <span className="min-w-0 flex-1 truncate">{t("palette.placeholder")}</span>
        <Kbd>{t("palette.hint")}</Kbd>
      </button>
      {demo && (
        <button
          type="button"
          title={t("demo.exit")}
          className="rounded-md border border-medium/30 bg-medium/10 px-2 py-0.5 text-[11px] font-semibold tracking-wider text-medium"
          onClick={() => {
            void store().setDemo(false);
          }}
        >
          {t("demo.badge")}
        </button>
      )}
      <div className="ml-auto flex items-center gap-3">
        <LastScan />
        <ScanControl />
        <span className="h-6 w-px bg-line" aria-hidden="true" />
        <div className="flex items-center gap-1">
          <IconButton
            icon={Languages}
            label={lang === "en" ? "Nederlands" : "English"}
            onClick={() => {
              store().setLang(lang === "en" ? "nl" : "en");
            }}
          />
          {theme === "light" ? (
            <IconButton
              icon={Moon}
              label={t("theme.dark")}
              onClick={() => {
                store().setTheme("dark");
              }}
            />
          ) : (
            <IconButton
              icon={Sun}
              label={t("theme.light")}
              onClick={() => {
                store().setTheme("light");
              }}
            />
          )}
        </div>
      </div>
    </header>
  );
}
