// The Exposure map: how each secret spreads over AI agents, projects and sessions, drawn as a
// network with filters, the details of the selected node, figures of reuse and the reused
// credentials. Filters, selection and the view are the page's own and start afresh on each visit.
import { Bot, FolderGit2, Layers, MessagesSquare, Network, SearchX } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { Chart } from "../../charts/Chart";
import { dataKey } from "../../charts/presets";
import { Button, Callout, Card, EmptyState, PageHeader, StatCard } from "../../components";
import type { Snapshot } from "../../ipc/types";
import {
  AnalysisSkeleton,
  ErrorCallout,
  ScanEmptyState,
  useChartText,
  useSnapshotState,
} from "../../shared/pageStates";
import { appStore, type FindingsLink } from "../../store/store";
import { graphOption, isLarge } from "./graphOption";
import { forceLayout, LARGE_FORCES, NORMAL_FORCES } from "./layout";
import {
  buildExposureGraph,
  capNotice,
  selectedNode,
  snapshotChoices,
  type ExposureOptions,
} from "./model";
import { DetailsPanel } from "./parts/DetailsPanel";
import { DEFAULT_FILTERS, FiltersBar, type Filters } from "./parts/FiltersBar";
import { Legend } from "./parts/Legend";
import { ReusedCard } from "./parts/ReusedCard";

const DAY_MS = 86_400_000;
const GRAPH_HEIGHT = 600;

const goFindings = (link: FindingsLink) => {
  appStore.getState().goFindings(link.filter, link.view);
};
const openFinding = (id: string) => {
  appStore.getState().openFinding(id);
};

export default function ExposurePage() {
  const { t } = useChartText();
  const { state, snapshot, loadError } = useSnapshotState();
  const header = (
    <PageHeader
      title={t("exposureMap.title")}
      subtitle={t("exposureMap.subtitle")}
      icon={Network}
    />
  );
  let body;
  if (state === "loading") {
    body = <AnalysisSkeleton label={t("misc.loading")} />;
  } else if (state === "error" || snapshot === null) {
    body = (
      <ErrorCallout
        message={
          loadError === null || loadError === "backend" ? t("misc.backendUnavailable") : loadError
        }
      />
    );
  } else if (snapshot.last_run === null && snapshot.findings.length === 0) {
    body = (
      <ScanEmptyState
        icon={Network}
        title={t("exposureMap.noScan.title")}
        body={t("exposureMap.noScan.body")}
        actionLabel={t("exposureMap.noScan.action")}
      />
    );
  } else if (snapshot.findings.length === 0) {
    body = (
      <Card>
        <EmptyState title={t("exposureMap.clean.title")} body={t("exposureMap.clean.body")} />
      </Card>
    );
  } else {
    body = <ExposureMap snapshot={snapshot} />;
  }
  return (
    <div>
      {header}
      {body}
    </div>
  );
}

function optionsOf(filters: Filters, now: number): ExposureOptions {
  return {
    levels: filters.levels,
    agent: filters.agent === "" ? null : filters.agent,
    project: filters.project === "" ? null : filters.project,
    sinceMs: filters.period === "all" ? null : now - Number(filters.period) * DAY_MS,
    reusedOnly: filters.reusedOnly,
  };
}

function ExposureMap({ snapshot }: { snapshot: Snapshot }) {
  const { t, n, lang } = useChartText();
  const [filters, setFilters] = useState<Filters>(DEFAULT_FILTERS);
  // The period's start is taken when the filters change, not on every drawing.
  const [options, setOptions] = useState<ExposureOptions>(() => optionsOf(DEFAULT_FILTERS, 0));
  const [selected, setSelected] = useState<string | null>(null);
  const [resets, setResets] = useState(0);

  const collator = useMemo(() => new Intl.Collator(), []);
  const choices = snapshotChoices(snapshot, collator);
  const graph = useMemo(
    () => buildExposureGraph(snapshot.findings, options, collator),
    [snapshot, options, collator],
  );
  const positions = useMemo(
    () => forceLayout(graph, isLarge(graph) ? LARGE_FORCES : NORMAL_FORCES, resets + 1),
    [graph, resets],
  );
  const ariaLabel = t("exposureMap.graph.aria", {
    secrets: graph.shown.secrets,
    sessions: graph.shown.sessions,
    projects: graph.shown.projects,
  });
  const option = useMemo(
    () => graphOption({ graph, positions, selected, lang, ariaLabel }),
    [graph, positions, selected, lang, ariaLabel],
  );
  const node = selectedNode(graph, selected);
  const cap = capNotice(graph);

  const changeFilters = useCallback((next: Filters) => {
    setFilters(next);
    setOptions(optionsOf(next, Date.now()));
  }, []);
  const clearFilters = useCallback(() => {
    changeFilters(DEFAULT_FILTERS);
  }, [changeFilters]);
  const resetView = useCallback(() => {
    setResets((r) => r + 1);
  }, []);
  const onChartClick = useCallback((event: { data?: unknown }) => {
    const key = dataKey(event.data);
    if (key !== null) setSelected(key);
  }, []);

  return (
    <div className="space-y-4">
      <FiltersBar
        filters={filters}
        choices={choices}
        onChange={changeFilters}
        onResetView={resetView}
      />
      {cap && (
        <Callout>
          {t(cap.kind === "secrets" ? "exposureMap.cap.secrets" : "exposureMap.cap.sessions", {
            shown: n(cap.shown),
            total: n(cap.total),
          })}
        </Callout>
      )}
      <div className="grid grid-cols-2 gap-4 xl:grid-cols-4">
        <StatCard
          label={t("exposureMap.stat.secrets")}
          value={n(graph.totals.secrets)}
          hint={t("exposureMap.stat.secretsHint", { n: graph.totals.findings })}
          icon={Layers}
        />
        <StatCard
          label={t("exposureMap.stat.multiSession")}
          value={n(graph.reuse.sessions)}
          hint={t("exposureMap.stat.multiSessionHint")}
          icon={MessagesSquare}
          tone={graph.reuse.sessions > 0 ? "var(--qvn-high)" : undefined}
        />
        <StatCard
          label={t("exposureMap.stat.multiProject")}
          value={n(graph.reuse.projects)}
          hint={t("exposureMap.stat.multiProjectHint")}
          icon={FolderGit2}
          tone={graph.reuse.projects > 0 ? "var(--qvn-high)" : undefined}
        />
        <StatCard
          label={t("exposureMap.stat.multiAgent")}
          value={n(graph.reuse.agents)}
          hint={t("exposureMap.stat.multiAgentHint")}
          icon={Bot}
          tone={graph.reuse.agents > 0 ? "var(--qvn-high)" : undefined}
        />
      </div>
      <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_340px]">
        <Card padded={false}>
          <div className="p-3">
            {graph.nodes.length === 0 ? (
              <div style={{ minHeight: GRAPH_HEIGHT }} className="flex items-center justify-center">
                <EmptyState
                  icon={SearchX}
                  title={t("exposureMap.empty.title")}
                  body={t("exposureMap.empty.body")}
                  action={<Button onClick={clearFilters}>{t("actions.clearFilters")}</Button>}
                />
              </div>
            ) : (
              <Chart
                key={resets}
                option={option}
                height={GRAPH_HEIGHT}
                onClick={onChartClick}
                ariaLabel={ariaLabel}
              />
            )}
            <Legend />
          </div>
        </Card>
        <DetailsPanel
          graph={graph}
          findings={snapshot.findings}
          options={options}
          node={node}
          reuse={graph.reuse}
          onSelect={setSelected}
          onOpenFinding={openFinding}
          onFilter={goFindings}
        />
      </div>
      <ReusedCard reused={graph.reused} selected={selected} onSelect={setSelected} />
    </div>
  );
}
