// The header's scan control: Quick and Full Scan while idle; progress and Cancel while a scan runs.
import { LoaderCircle, ScanSearch, X } from "lucide-react";
import { Button, ProgressBar } from "../../components";
import { formatBytes } from "../../i18n/format";
import { useTranslate } from "../../i18n/hooks";
import type { ScanProgress } from "../../ipc/types";
import { appStore, resultsPhase, useAppStore } from "../../store/store";

/** The bar's position in per cent of the bytes, or null while it cannot be known. */
export function scanPercent(progress: ScanProgress | null): number | null {
  if (progress === null || progress.bytes_total <= 0) return null;
  return (progress.bytes_done / progress.bytes_total) * 100;
}

export function ScanControl() {
  const t = useTranslate();
  const running = useAppStore((s) => s.scan.running);
  const progress = useAppStore((s) => s.scan.progress);
  const ready = useAppStore((s) => s.info !== null);
  const saving = useAppStore((s) => resultsPhase(s) === "saving");

  if (!running) {
    return (
      <div className="flex items-center gap-2">
        <Button
          size="sm"
          disabled={!ready}
          onClick={() => {
            void appStore.getState().startScan({ mode: "quick" });
          }}
        >
          {t("actions.quickScan")}
        </Button>
        <Button
          size="sm"
          variant="primary"
          icon={ScanSearch}
          disabled={!ready}
          onClick={() => {
            void appStore.getState().startScan({ mode: "full" });
          }}
        >
          {t("actions.fullScan")}
        </Button>
      </div>
    );
  }

  const percent = scanPercent(progress);
  return (
    <div className="flex items-center gap-2">
      <div className="w-64">
        <div className="mb-1 flex items-center justify-between gap-2 text-xs">
          <span className="flex items-center gap-1.5 text-fg">
            <LoaderCircle size={13} aria-hidden="true" className="animate-spin text-accent" />
            {t(saving ? "scan.saving" : "scan.running")}
          </span>
          {progress !== null && (
            <span className="text-fg-muted tabular-nums">
              {`${progress.files_done}/${progress.files_total} · ${formatBytes(progress.bytes_done)}`}
            </span>
          )}
        </div>
        <ProgressBar
          label={t("scan.running")}
          value={percent ?? 0}
          indeterminate={percent === null}
        />
      </div>
      <Button
        size="sm"
        variant="ghost"
        icon={X}
        onClick={() => {
          void appStore.getState().cancelScan();
        }}
      >
        {t("actions.cancel")}
      </Button>
    </div>
  );
}
