// AI Sources: what each agent home holds, which of it may be read, and the scans of that choice
// or of one chosen folder or file.
import { FileSearch, KeyRound, Radar, RefreshCw, ShieldOff } from "lucide-react";
import { useMemo, useState } from "react";
import { Button, Callout, Card, EmptyState, PageHeader, Skeleton } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { backend } from "../../ipc/client";
import type { ScanMode, ScanOptions } from "../../ipc/types";
import { appStore, useAppStore } from "../../store/store";
import {
  buildScanOptions,
  hasSkippedDeepAreas,
  selectionTotals,
} from "../../shared/scanSetup/parts";
import { useScanSetup } from "../../shared/scanSetup/useScanSetup";
import { AgentCard } from "./parts/AgentCard";
import { customOutcome, type CustomScan } from "./model";
import { CustomScanCard, PlannedCard } from "./parts/ExtraCards";
import { ScanSelectionCard } from "./parts/ScanSelectionCard";

export default function SourcesPage() {
  const t = useTranslate();
  const setup = useScanSetup();
  const scanRunning = useAppStore((s) => s.scan.running);
  const snapshot = useAppStore((s) => s.snapshot);
  const [mode, setMode] = useState<ScanMode>("full");
  // The last scan of a chosen location started here, told with what it left out once it is done.
  const [custom, setCustom] = useState<CustomScan | null>(null);
  const outcome = useMemo(
    () => (scanRunning ? null : customOutcome(custom, snapshot)),
    [scanRunning, custom, snapshot],
  );
  const { sources, selection, threads } = setup;

  const { totals, deepSkipped } = useMemo(() => {
    const list = sources ?? [];
    return {
      totals: selectionTotals(selection, list, mode),
      deepSkipped: hasSkippedDeepAreas(selection, list, mode),
    };
  }, [selection, sources, mode]);
  const options = useMemo(
    () => buildScanOptions(selection, sources ?? [], mode, { threads }),
    [selection, sources, mode, threads],
  );

  const scanChosen = async (pick: () => Promise<string | null>) => {
    const path = await pick();
    if (path === null) return;
    const store = appStore.getState();
    store.toast(t("sources.custom.started", { mode: t(`mode.${mode}`) }));
    const options: ScanOptions = { mode, customPaths: [path] };
    if (threads > 0) options.threads = threads;
    setCustom({ path, runBefore: store.snapshot?.last_run?.id ?? null });
    await store.startScan(options);
  };

  return (
    <div className="space-y-5">
      <PageHeader
        icon={Radar}
        title={t("sources.title")}
        subtitle={t("sources.subtitle")}
        actions={
          <Button icon={RefreshCw} loading={setup.loading} onClick={() => void setup.reload()}>
            {t("sources.rediscover")}
          </Button>
        }
      />
      <div className="grid gap-3 lg:grid-cols-2">
        <Callout icon={FileSearch}>{t("sources.metadataOnly")}</Callout>
        <Callout tone="success" icon={KeyRound}>
          {t("sources.credentialStores")}
        </Callout>
      </div>
      {setup.error !== null && (
        <Callout tone="danger">{t("sources.discoverFailed", { error: setup.error })}</Callout>
      )}

      {sources === null ? (
        setup.loading && (
          <div className="space-y-4">
            <Skeleton className="h-64 rounded-2xl" />
            <Skeleton className="h-64 rounded-2xl" />
          </div>
        )
      ) : sources.length === 0 ? (
        <Card>
          <EmptyState
            icon={ShieldOff}
            title={t("sources.empty.title")}
            body={t("sources.notFoundBody")}
          />
        </Card>
      ) : (
        <div className="space-y-4">
          {sources.map((source) => (
            <AgentCard
              key={`${source.agent}:${source.root}`}
              source={source}
              selection={selection}
              onSelection={setup.setSelection}
              scanRunning={scanRunning}
            />
          ))}
          <p className="text-xs text-fg-muted">{t("sources.areas.linksNote")}</p>
        </div>
      )}

      <ScanSelectionCard
        mode={mode}
        onMode={setMode}
        totals={totals}
        options={options}
        deepSkipped={deepSkipped}
        scanRunning={scanRunning}
        onStart={(chosen) => void appStore.getState().startScan(chosen)}
      />
      <CustomScanCard
        disabled={scanRunning}
        outcome={outcome}
        onFolder={() => void scanChosen(() => backend.pickFolder())}
        onFile={() => void scanChosen(() => backend.pickTranscriptFile())}
      />
      <PlannedCard />
    </div>
  );
}
