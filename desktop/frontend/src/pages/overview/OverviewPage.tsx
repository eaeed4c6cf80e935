// The Overview: the dashboard the application opens on. Every figure comes from the store's
// snapshot through the page model; almost every element is a shortcut into the Findings page or
// the details drawer.
import { Gauge, RotateCcw, ScanSearch } from "lucide-react";
import { useCallback, useMemo } from "react";
import { Button, Callout, PageHeader } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import type { Snapshot } from "../../ipc/types";
import {
  AnalysisSkeleton,
  ErrorCallout,
  ScanEmptyState,
  useSnapshotState,
} from "../../shared/pageStates";
import { resultsNarrowing, scanCompleted } from "../../shared/findings";
import { NarrowedNotice } from "../../shared/narrowing";
import { appStore, useAppStore, type FindingsLink } from "../../store/store";
import { agentRows, KEY_FIGURE_LINKS, OPEN_SECRETS_LINK, overviewModel } from "./model";
import { AgentsCard } from "./parts/AgentsCard";
import { BarsRow } from "./parts/BarsRow";
import { HistoryCard } from "./parts/HistoryCard";
import { KeyFigures } from "./parts/KeyFigures";
import { PostureCard } from "./parts/PostureCard";
import { RemediationCard } from "./parts/RemediationCard";
import { RepeatedExposures, TopRisks } from "./parts/SecretList";
import { SeverityCard } from "./parts/SeverityCard";
import { TimelineCard } from "./parts/TimelineCard";
import { useDiscover } from "./parts/useDiscover";

// Store actions never change, so these callbacks keep their identity across renders.
const goFindings = (link: FindingsLink) => {
  appStore.getState().goFindings(link.filter, link.view);
};
const openFinding = (id: string) => {
  appStore.getState().openFinding(id);
};
const scanAll = () => {
  void appStore.getState().startScan({ mode: "full" });
};

export default function OverviewPage() {
  const t = useTranslate();
  const { state, snapshot, loadError } = useSnapshotState();
  const header = (
    <PageHeader title={t("overview.title")} subtitle={t("overview.subtitle")} icon={Gauge} />
  );

  if (state === "loading") {
    return (
      <div>
        {header}
        <AnalysisSkeleton label={t("misc.loading")} />
      </div>
    );
  }
  if (state === "error" || snapshot === null) {
    const text =
      loadError === null || loadError === "backend" ? t("misc.backendUnavailable") : loadError;
    return (
      <div>
        {header}
        <ErrorCallout message={text} />
      </div>
    );
  }
  if (snapshot.last_run === null && snapshot.findings.length === 0) {
    return (
      <div>
        {header}
        <ScanEmptyState
          icon={ScanSearch}
          title={t("scan.noData")}
          body={t("overview.noScan.body")}
          actionLabel={t("overview.noScan.action")}
        />
      </div>
    );
  }
  return (
    <div>
      {header}
      <Dashboard snapshot={snapshot} />
    </div>
  );
}

function Dashboard({ snapshot }: { snapshot: Snapshot }) {
  const t = useTranslate();
  const running = useAppStore((s) => s.scan.running);
  const remembered = useAppStore((s) => s.narrowed);
  const model = overviewModel(snapshot);
  const lastRun = snapshot.last_run;
  const { roots, pending } = useDiscover(snapshot.last_run?.id ?? 0);
  // No score and no "nothing found" until a scan has run to its end, one looked for everything
  // and every found agent home has been read.
  const narrowing = resultsNarrowing(snapshot, remembered, roots);
  const completed = scanCompleted(snapshot) && narrowing === null;
  const agents = useMemo(
    () => agentRows(model.byAgent, roots, new Intl.Collator()),
    [model, roots],
  );
  const reviewOpenHigh = useCallback(() => {
    goFindings(KEY_FIGURE_LINKS.openHigh);
  }, []);
  const viewAllOpen = useCallback(() => {
    goFindings(OPEN_SECRETS_LINK);
  }, []);

  return (
    <div className="space-y-4">
      {lastRun?.cancelled === true && (
        <Callout tone="warn">
          <p>{t("overview.cancelledNotice")}</p>
          <Button
            className="mt-2"
            size="sm"
            icon={RotateCcw}
            loading={running}
            disabled={running}
            onClick={() => {
              void appStore.getState().startScan({ mode: lastRun.mode });
            }}
          >
            {t("overview.scanAgain")}
          </Button>
        </Callout>
      )}
      {narrowing !== null && (
        <NarrowedNotice narrowing={narrowing} busy={running} onScanAll={scanAll} />
      )}
      {/* Nothing found says something only when the last scan read everything it meant to. */}
      {lastRun !== null && !lastRun.cancelled && completed && snapshot.findings.length === 0 && (
        <Callout tone="success">{t("overview.cleanNotice")}</Callout>
      )}
      <div className="grid gap-4 lg:grid-cols-[290px_minmax(0,1fr)]">
        <PostureCard
          score={completed ? snapshot.summary.posture_score : null}
          narrowed={narrowing !== null}
          openHigh={model.openHigh}
          onReview={reviewOpenHigh}
        />
        <KeyFigures
          snapshot={snapshot}
          counts={model.counts}
          openHigh={model.openHigh}
          onFilter={goFindings}
        />
      </div>
      <div className="grid gap-4 xl:grid-cols-12">
        <div className="xl:col-span-7">
          <TopRisks groups={model.topRisks} onOpen={openFinding} onAll={viewAllOpen} />
        </div>
        <div className="space-y-4 xl:col-span-5">
          <SeverityCard counts={model.counts} onFilter={goFindings} />
          <RemediationCard progress={model.progress} onFilter={goFindings} />
        </div>
      </div>
      <div className="grid gap-4 xl:grid-cols-12">
        <div className="xl:col-span-8">
          <TimelineCard timeline={model.timeline} onFilter={goFindings} />
        </div>
        <div className="xl:col-span-4">
          <AgentsCard rows={agents} pending={pending} onFilter={goFindings} />
        </div>
      </div>
      <BarsRow model={model} onFilter={goFindings} />
      <div className="grid gap-4 xl:grid-cols-2">
        <RepeatedExposures groups={model.repeated} onOpen={openFinding} />
        <HistoryCard points={model.history} />
      </div>
      <p className="pt-2 text-center text-xs text-fg-subtle">{t("misc.notGuaranteed")}</p>
    </div>
  );
}
