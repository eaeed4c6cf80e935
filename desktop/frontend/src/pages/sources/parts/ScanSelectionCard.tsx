// The scan of the ticked selection: mode, what it covers, and the start button.
import { Play } from "lucide-react";
import { Button, Callout, Card } from "../../../components";
import { formatBytes } from "../../../i18n/format";
import { useTranslate } from "../../../i18n/hooks";
import type { ScanMode, ScanOptions } from "../../../ipc/types";
import { ScanModePicker, type SelectionTotals } from "../../../shared/scanSetup/parts";

export interface ScanSelectionCardProps {
  mode: ScanMode;
  onMode: (mode: ScanMode) => void;
  totals: SelectionTotals;
  options: ScanOptions | null;
  deepSkipped: boolean;
  scanRunning: boolean;
  onStart: (options: ScanOptions) => void;
}

export function ScanSelectionCard({
  mode,
  onMode,
  totals,
  options,
  deepSkipped,
  scanRunning,
  onStart,
}: ScanSelectionCardProps) {
  const t = useTranslate();
  const status = scanRunning
    ? t("sources.scan.running")
    : options
      ? t("sources.scan.covers", {
          areas: totals.areas,
          agents: totals.agents,
          files: totals.files,
          bytes: formatBytes(totals.bytes),
        })
      : t("sources.scan.nothing");
  return (
    <Card title={t("sources.scan.title")} subtitle={t("sources.scan.subtitle")}>
      <ScanModePicker value={mode} onChange={onMode} disabled={scanRunning} />
      {deepSkipped && <Callout className="mt-3">{t("sources.scan.deepExcluded")}</Callout>}
      <div className="mt-4 flex flex-wrap items-center justify-between gap-3">
        <p className="text-sm text-fg-muted" aria-live="polite">
          {status}
        </p>
        <Button
          variant="primary"
          icon={Play}
          loading={scanRunning}
          disabled={options === null || scanRunning}
          onClick={() => {
            if (options) onStart(options);
          }}
        >
          {t(`sources.scan.start.${mode}`)}
        </Button>
      </div>
    </Card>
  );
}
