// The Findings page: every finding of the snapshot in one virtual grid, with search, filters, row
// grouping, sorting, saved views and a bulk status change of the selected secrets.
import { Radar, SearchX } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import {
  Button,
  Card,
  EmptyState,
  Kbd,
  PageHeader,
  SegmentedControl,
  Skeleton,
  type Status,
} from "../../components";
import { backend, errorText } from "../../ipc/client";
import { useTranslate } from "../../i18n/hooks";
import { appStore, useAppStore } from "../../store/store";
import { pageStorage } from "../../store/storage";
import {
  activeChips,
  groupRows,
  matchingRows,
  filterOptions,
  headerCheck,
  INITIAL_SORT,
  makeCollator,
  pageView,
  patchFilter,
  removeChip,
  selectedInRows,
  sendBatches,
  sortRows,
  statusBatches,
  toggleAllRows,
  toggleOne,
  totalOf,
  type Chip,
  type ExtraFilter,
  type Filters,
  type Mode,
  type SortState,
} from "./model";
import { ActiveFilters } from "./parts/ActiveFilters";
import { BulkBar } from "./parts/BulkBar";
import { FilterBar } from "./parts/FilterBar";
import { FindingsGrid } from "./parts/FindingsGrid";
import { SavedViews } from "./parts/SavedViews";
import { SearchBox } from "./parts/SearchBox";
import { addView, newViewId, readViews, removeView, writeViews, type SavedView } from "./views";

const NO_EXTRA: ExtraFilter = {};

const setMode = (mode: Mode) => {
  appStore.getState().setFindingsView(mode);
};

export default function FindingsPage() {
  const t = useTranslate();
  const snapshot = useAppStore((s) => s.snapshot);
  const filter = useAppStore((s) => s.filter);
  const loading = useAppStore((s) => s.loading);
  const running = useAppStore((s) => s.scan.running);

  // The grouping lives in the store: a figure on another page opens this page in the grouping of
  // what it counts.
  const mode = useAppStore((s) => s.findingsView);
  const [extra, setExtra] = useState<ExtraFilter>(NO_EXTRA);
  const [sort, setSort] = useState<SortState>(INITIAL_SORT);
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [active, setActive] = useState(0);
  const [target, setTarget] = useState<Status>("investigating");
  const [busy, setBusy] = useState(false);
  const [views, setViews] = useState<SavedView[]>(() => readViews(pageStorage()));
  const [viewName, setViewName] = useState("");
  const [collator] = useState(makeCollator);

  const matching = useMemo(
    () => (snapshot ? matchingRows(snapshot, filter, extra) : []),
    [snapshot, filter, extra],
  );
  const unsorted = useMemo(
    () => (snapshot ? groupRows(snapshot, matching, mode) : []),
    [snapshot, matching, mode],
  );
  const rows = useMemo(
    () => (snapshot ? sortRows(unsorted, sort, snapshot, collator) : []),
    [snapshot, unsorted, sort, collator],
  );
  const options = useMemo(
    () => (snapshot ? filterOptions(snapshot, filter, extra, mode) : null),
    [snapshot, filter, extra, mode],
  );
  const chips = useMemo(() => activeChips(filter, extra), [filter, extra]);
  const targets = useMemo(() => selectedInRows(rows, selection), [rows, selection]);
  const check = useMemo(() => headerCheck(rows, selection), [rows, selection]);

  const setFilters = useCallback((next: Filters) => {
    appStore.getState().setFilter(next.filter);
    setExtra(next.extra);
  }, []);

  const commitSearch = useCallback((text: string) => {
    const current = appStore.getState().filter;
    const search = text.trim() === "" ? undefined : text;
    if (search === current.search) return;
    appStore.getState().setFilter(patchFilter(current, { search }));
  }, []);

  const clearFilters = useCallback(() => {
    setFilters({ filter: {}, extra: {} });
  }, [setFilters]);

  const onToggle = useCallback((fingerprint: string) => {
    setSelection((s) => toggleOne(s, fingerprint));
  }, []);
  const onOpen = useCallback((id: string) => {
    appStore.getState().openFinding(id);
  }, []);

  const applyStatus = async () => {
    if (busy || snapshot === null || targets.length === 0) return;
    setBusy(true);
    const store = appStore.getState();
    try {
      const outcome = await sendBatches(
        statusBatches(snapshot, targets),
        target,
        backend.setStatus,
      );
      if (outcome.ok) {
        await store.refresh();
        setSelection(new Set());
        store.toast(
          t("findings.bulk.done", {
            n: outcome.written,
            status: t(`status.${target}`),
          }),
          "success",
        );
      } else {
        // The chunks sent before the failure are written: show them, keep the selection.
        store.toast(errorText(outcome.error), "error");
        await store.refresh();
      }
    } finally {
      setBusy(false);
    }
  };

  const saveView = () => {
    if (viewName.trim() === "") return;
    const next = addView(views, {
      id: newViewId(Date.now(), Math.random()),
      name: viewName,
      mode,
      filter: appStore.getState().filter,
      extra,
    });
    writeViews(pageStorage(), next);
    setViews(next);
    setViewName("");
    appStore.getState().toast(t("findings.views.saved", { name: next[0]?.name ?? "" }), "success");
  };

  const deleteView = (id: string) => {
    const next = removeView(views, id);
    writeViews(pageStorage(), next);
    setViews(next);
  };

  const applyView = (view: SavedView) => {
    setFilters({ filter: view.filter, extra: view.extra });
    setMode(view.mode);
  };

  const view = pageView(snapshot, rows.length);
  const header = (
    <PageHeader
      title={t("findings.title")}
      subtitle={t("findings.subtitle")}
      actions={
        view === "loading" ? undefined : (
          <SavedViews
            views={views}
            onApply={applyView}
            onDelete={deleteView}
            name={viewName}
            onName={setViewName}
            onSave={saveView}
          />
        )
      }
    />
  );

  if (snapshot === null || view === "loading") {
    return (
      <div>
        {header}
        <Skeleton className="mb-4 h-28 rounded-2xl" />
        <Skeleton className="h-96 rounded-2xl" />
      </div>
    );
  }
  if (view === "noScan" || view === "clean") {
    return (
      <div>
        {header}
        <Card>
          {view === "noScan" ? (
            <EmptyState
              icon={Radar}
              title={t("findings.empty.noScanTitle")}
              body={t("findings.empty.noScanBody")}
              action={
                <Button
                  variant="primary"
                  disabled={running}
                  onClick={() => {
                    void appStore.getState().startScan({ mode: "quick" });
                  }}
                >
                  {t("actions.quickScan")}
                </Button>
              }
            />
          ) : (
            <EmptyState
              title={t("findings.empty.cleanTitle")}
              body={t("findings.empty.cleanBody")}
            />
          )}
        </Card>
      </div>
    );
  }

  return (
    <div>
      {header}
      <div className="qvn-card mb-3 flex flex-col gap-3 p-4">
        <div className="flex flex-wrap items-center gap-3">
          <SearchBox value={filter.search ?? ""} onCommit={commitSearch} />
          <SegmentedControl
            label={t("findings.mode.label")}
            value={mode}
            onChange={setMode}
            options={[
              { value: "unique", label: t("findings.mode.unique") },
              { value: "all", label: t("findings.mode.all") },
            ]}
          />
        </div>
        {options && (
          <FilterBar options={options} filter={filter} extra={extra} onChange={setFilters} />
        )}
        <ActiveFilters
          shown={rows.length}
          total={totalOf(snapshot, mode)}
          mode={mode}
          chips={chips}
          ruleName={(id) => options?.rule.find((o) => o.value === id)?.label ?? id}
          onRemove={(chip: Chip) => {
            setFilters(removeChip(appStore.getState().filter, extra, chip));
          }}
          onClear={clearFilters}
        />
      </div>
      {targets.length > 0 && (
        <BulkBar
          count={targets.length}
          target={target}
          onTarget={setTarget}
          busy={busy}
          onApply={() => {
            void applyStatus();
          }}
          onClear={() => {
            setSelection(new Set());
          }}
        />
      )}
      <div className="qvn-card" aria-busy={loading}>
        {view === "noMatch" ? (
          <EmptyState
            icon={SearchX}
            title={t("findings.empty.noMatchTitle")}
            body={t("findings.empty.noMatchBody")}
            action={<Button onClick={clearFilters}>{t("actions.clearFilters")}</Button>}
          />
        ) : (
          <FindingsGrid
            rows={rows}
            sort={sort}
            onSort={setSort}
            selection={selection}
            headerCheck={check}
            onToggle={onToggle}
            onToggleAll={(select) => {
              setSelection((s) => toggleAllRows(rows, s, select));
            }}
            onOpen={onOpen}
            active={active}
            onActive={setActive}
          />
        )}
      </div>
      <footer className="mt-3 flex flex-wrap items-center justify-between gap-3 text-xs text-fg-subtle">
        <span className="flex flex-wrap items-center gap-3">
          <span>
            <Kbd>↑</Kbd> <Kbd>↓</Kbd> {t("findings.keys.move")}
          </span>
          <span>
            <Kbd>Enter</Kbd> {t("findings.keys.open")}
          </span>
          <span>
            <Kbd>Space</Kbd> {t("findings.keys.select")}
          </span>
        </span>
        <span>{t("misc.masked")}</span>
      </footer>
    </div>
  );
}
