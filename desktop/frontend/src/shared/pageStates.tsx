// What the analysis pages have in common: their loading, error and empty states, the snapshot's
// state, and chart texts in the current language.
import { LoaderCircle, type LucideIcon } from "lucide-react";
import { useCallback, useMemo, type ReactNode } from "react";
import { sanitizeText } from "../charts/text";
import { Button, Callout, Card, EmptyState, Skeleton } from "../components";
import { formatNumber } from "../i18n/format";
import { useLang, useTranslate } from "../i18n/hooks";
import {
  translate,
  translateKey,
  type Lang,
  type Params,
  type TranslationKey,
} from "../i18n/translate";
import type { ScanMode, Snapshot } from "../ipc/types";
import { appStore, resultsPhase, useAppStore } from "../store/store";

export { dataKey } from "../charts/presets";

export interface SnapshotState {
  snapshot: Snapshot | null;
  loadError: string | null;
  /** "ready" with a snapshot, else "error" when loading failed, else "loading". */
  state: "ready" | "error" | "loading";
}

export function useSnapshotState(): SnapshotState {
  const snapshot = useAppStore((s) => s.snapshot);
  const loadError = useAppStore((s) => s.loadError);
  return useMemo(
    () => ({
      snapshot,
      loadError,
      state: snapshot !== null ? "ready" : loadError !== null ? "error" : "loading",
    }),
    [snapshot, loadError],
  );
}

export interface ChartText {
  lang: Lang;
  t: (key: TranslationKey, params?: Params) => string;
  /** The text of `ns.key`, or the key itself (cleaned for a chart) when the dictionary has none. */
  label: (ns: string, key: string) => string;
  n: (value: number) => string;
}

/** Texts for chart descriptions, which are built outside the view's own markup. */
export function useChartText(): ChartText {
  const lang = useLang();
  const t = useCallback(
    (key: TranslationKey, params?: Params) => translate(lang, key, params),
    [lang],
  );
  const label = useCallback(
    (ns: string, key: string) => {
      const dotted = `${ns}.${key}`;
      const text = translateKey(lang, dotted);
      return text === dotted ? sanitizeText(key) : text;
    },
    [lang],
  );
  const n = useCallback((value: number) => formatNumber(value, lang), [lang]);
  return useMemo(() => ({ lang, t, label, n }), [lang, t, label, n]);
}

export interface ScanEmptyStateProps {
  icon?: LucideIcon;
  title: ReactNode;
  body?: ReactNode;
  /** The scan the button starts; "full" when absent. */
  mode?: ScanMode;
  actionLabel: string;
}

/**
 * A card saying there is nothing yet, with a button that starts a scan; while a scan's results are
 * being saved or loaded, a card saying so instead.
 */
export function ScanEmptyState({
  icon,
  title,
  body,
  mode = "full",
  actionLabel,
}: ScanEmptyStateProps) {
  const t = useTranslate();
  const running = useAppStore((s) => s.scan.running);
  const results = useAppStore(resultsPhase);
  if (results !== null) {
    return (
      <Card>
        <p
          role="status"
          className="flex items-center justify-center gap-2 py-12 text-sm text-fg-muted"
        >
          <LoaderCircle size={16} aria-hidden="true" className="animate-spin text-accent" />
          {t(results === "saving" ? "scan.saving" : "scan.loadingResults")}
        </p>
      </Card>
    );
  }
  return (
    <Card>
      <EmptyState
        icon={icon}
        title={title}
        body={body}
        action={
          <Button
            variant="primary"
            loading={running}
            disabled={running}
            onClick={() => {
              void appStore.getState().startScan({ mode });
            }}
          >
            {actionLabel}
          </Button>
        }
      />
    </Card>
  );
}

/** The shape of an analysis page while its data loads. */
export function AnalysisSkeleton({ label }: { label: string }) {
  return (
    <div role="status" aria-label={label} className="flex flex-col gap-4">
      <div className="grid grid-cols-2 gap-4 xl:grid-cols-4">
        {[0, 1, 2, 3].map((i) => (
          <Skeleton key={i} className="h-24" />
        ))}
      </div>
      <div className="flex gap-4">
        <Skeleton className="h-72 flex-[2]" />
        <Skeleton className="h-72 flex-1" />
      </div>
      <Skeleton className="h-56" />
    </div>
  );
}

export function ErrorCallout({ message }: { message: ReactNode }) {
  return <Callout tone="danger">{message}</Callout>;
}

export interface ChartPlaceholderProps {
  children?: ReactNode;
  /** Minimum height in pixels; 160 when absent. */
  height?: number;
}

/** Stands where a chart has no data. */
export function ChartPlaceholder({ children, height = 160 }: ChartPlaceholderProps) {
  return (
    <div
      className="flex items-center justify-center px-4 text-center text-sm text-fg-muted"
      style={{ minHeight: height }}
    >
      {children}
    </div>
  );
}
