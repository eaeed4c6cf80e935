// The findings grid: a sticky header of sort buttons over 40 px rows, of which only those in view
// (and 12 on either side) exist in the page. Keys move the active row while the grid has focus.
import {
  elementScroll,
  observeElementOffset,
  observeElementRect,
  useVirtualizer,
} from "@tanstack/react-virtual";
import { ArrowDown, ArrowUp, ChevronsUpDown } from "lucide-react";
import {
  memo,
  useCallback,
  useEffect,
  useId,
  useRef,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import {
  RelativeTime,
  CodeValue,
  joinClasses,
  RiskMeter,
  SeverityBadge,
  StatusBadge,
  visibleText,
} from "../../../components";
import { baseName, formatNumber, shortPath } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { useAppStore } from "../../../store/store";
import type { Lang } from "../../../i18n/translate";
import {
  COLUMN_IDS,
  datesOf,
  HEADER_HEIGHT,
  moveActive,
  nextSort,
  ROW_HEIGHT,
  type ColumnId,
  type FindingRow,
  type HeaderCheck,
  type SortState,
} from "../model";
import { useCellTip } from "./CellTip";

export const OVERSCAN = 12;

const TRACKS: Record<ColumnId, string> = {
  severity: "104px",
  risk: "88px",
  rule: "minmax(150px,1.3fr)",
  masked: "176px",
  status: "148px",
  confidence: "152px",
  agent: "124px",
  project: "150px",
  source: "minmax(230px,1.5fr)",
  firstSeen: "116px",
  lastSeen: "124px",
  occurrences: "112px",
  exposure: "190px",
};

const TEMPLATE = ["40px", ...COLUMN_IDS.map((c) => TRACKS[c])].join(" ");
const ROW = "grid items-center gap-x-3 pr-4";
const CHECKBOX = "size-4 accent-[var(--qvn-accent)]";
// The check box column stays in place while the grid scrolls sideways, so that rows can be
// selected wherever the grid is scrolled. It paints the row's tint over the card's colour, so
// that nothing scrolled beneath it shows through.
const FIXED_CELL = "sticky left-0 z-[1] flex h-full items-center justify-center";

export interface FindingsGridProps {
  rows: readonly FindingRow[];
  sort: SortState;
  onSort: (sort: SortState) => void;
  selection: ReadonlySet<string>;
  headerCheck: HeaderCheck;
  onToggle: (fingerprint: string) => void;
  onToggleAll: (select: boolean) => void;
  onOpen: (id: string) => void;
  active: number;
  onActive: (index: number) => void;
  /** CSS height of the scrolling element. */
  height?: string;
}

export function FindingsGrid({
  rows,
  sort,
  onSort,
  selection,
  headerCheck,
  onToggle,
  onToggleAll,
  onOpen,
  active,
  onActive,
  height = "max(360px, calc(100vh - 372px))",
}: FindingsGridProps) {
  const t = useTranslate();
  const gridId = useId();
  const scroller = useRef<HTMLDivElement>(null);
  const allBox = useRef<HTMLInputElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    // The list's view is the part of the scrolling element below the sticky header: its offset
    // starts 36 px further down and it is 36 px shorter, so that rows behind the header count as
    // out of view and a row scrolled into view lands below the header.
    paddingStart: HEADER_HEIGHT,
    initialOffset: HEADER_HEIGHT,
    observeElementRect: (instance, cb) =>
      observeElementRect(instance, (rect) => {
        cb({ width: rect.width, height: Math.max(0, rect.height - HEADER_HEIGHT) });
      }),
    observeElementOffset: (instance, cb) =>
      observeElementOffset(instance, (offset, scrolling) => {
        cb(offset + HEADER_HEIGHT, scrolling);
      }),
    scrollToFn: (offset, options, instance) => {
      elementScroll(offset - HEADER_HEIGHT, options, instance);
    },
  });

  useEffect(() => {
    if (allBox.current) allBox.current.indeterminate = headerCheck === "some";
  }, [headerCheck]);

  const current = Math.min(active, rows.length - 1);
  const rowDomId = (index: number) => `${gridId}-r${index}`;

  // A cell's tooltip never stands over the finding drawer.
  const drawerOpen = useAppStore((s) => s.selectedFinding !== null);
  const tips = useCellTip(!drawerOpen);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    tips.hide();
    if (e.target !== e.currentTarget || rows.length === 0) return;
    const row = rows[current];
    if (e.key === "Enter") {
      e.preventDefault();
      if (row) onOpen(row.id);
      return;
    }
    if (e.key === " ") {
      e.preventDefault();
      if (row) onToggle(row.fingerprint);
      return;
    }
    const next = moveActive(e.key, current, rows.length, e.currentTarget.clientHeight);
    if (next === null) return;
    e.preventDefault();
    onActive(next);
    virtualizer.scrollToIndex(next, { align: "auto" });
  };

  const openAt = useCallback(
    (index: number, id: string) => {
      onActive(index);
      onOpen(id);
    },
    [onActive, onOpen],
  );

  return (
    <div
      ref={scroller}
      role="grid"
      aria-label={t("findings.table.label")}
      aria-multiselectable="true"
      aria-rowcount={rows.length + 1}
      aria-colcount={COLUMN_IDS.length + 1}
      aria-activedescendant={current >= 0 ? rowDomId(current) : undefined}
      tabIndex={0}
      onKeyDown={onKeyDown}
      {...tips.handlers}
      // Rounded like the card around it, which does not clip: the focus ring is drawn outside.
      className="overflow-auto rounded-[13px]"
      style={{ height, contain: "strict" }}
    >
      <div className="relative min-w-[1960px]" style={{ height: virtualizer.getTotalSize() }}>
        <div
          role="row"
          aria-rowindex={1}
          className={joinClasses(
            ROW,
            "sticky top-0 z-10 border-b border-line bg-surface-2 text-[11px] font-semibold tracking-wide text-fg-muted uppercase",
          )}
          style={{ gridTemplateColumns: TEMPLATE, height: HEADER_HEIGHT }}
        >
          <div role="columnheader" aria-colindex={1} className={`${FIXED_CELL} bg-surface-2`}>
            <input
              ref={allBox}
              type="checkbox"
              aria-label={t("findings.table.selectAll")}
              checked={headerCheck === "all"}
              disabled={rows.length === 0}
              onChange={() => {
                onToggleAll(headerCheck !== "all");
              }}
              className={CHECKBOX}
            />
          </div>
          {COLUMN_IDS.map((column, i) => (
            <SortHeader
              key={column}
              column={column}
              colIndex={i + 2}
              sort={sort}
              onSort={onSort}
              label={t(`findings.col.${column}`)}
              name={t("findings.table.sortBy", { column: t(`findings.col.${column}`) })}
            />
          ))}
        </div>
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index];
          if (row === undefined) return null;
          return (
            <GridRow
              key={item.key}
              domId={rowDomId(item.index)}
              index={item.index}
              top={item.start}
              row={row}
              selected={selection.has(row.fingerprint)}
              active={item.index === current}
              onToggle={onToggle}
              onOpen={openAt}
            />
          );
        })}
      </div>
      {tips.element}
    </div>
  );
}

interface SortHeaderProps {
  column: ColumnId;
  colIndex: number;
  sort: SortState;
  onSort: (sort: SortState) => void;
  label: string;
  name: string;
}

function SortHeader({ column, colIndex, sort, onSort, label, name }: SortHeaderProps) {
  const sorted = sort.id === column;
  const Icon = !sorted ? ChevronsUpDown : sort.desc ? ArrowDown : ArrowUp;
  return (
    <div
      role="columnheader"
      aria-colindex={colIndex}
      aria-sort={sorted ? (sort.desc ? "descending" : "ascending") : "none"}
      className={joinClasses("min-w-0", column === "occurrences" && "flex justify-end")}
    >
      <button
        type="button"
        title={name}
        aria-label={name}
        onClick={() => {
          onSort(nextSort(sort, column));
        }}
        className={joinClasses(
          "inline-flex max-w-full items-center gap-1 rounded px-1 py-0.5 uppercase hover:text-fg",
          sorted && "text-fg",
        )}
      >
        <span className="truncate">{label}</span>
        <Icon size={12} aria-hidden="true" className={sorted ? "text-accent" : "opacity-50"} />
      </button>
    </div>
  );
}

interface GridRowProps {
  domId: string;
  index: number;
  top: number;
  row: FindingRow;
  selected: boolean;
  active: boolean;
  onToggle: (fingerprint: string) => void;
  onOpen: (index: number, id: string) => void;
}

const CELL = "min-w-0 truncate text-sm";

const GridRow = memo(function GridRow({
  domId,
  index,
  top,
  row,
  selected,
  active,
  onToggle,
  onOpen,
}: GridRowProps) {
  const t = useTranslate();
  const lang = useLang();
  return (
    // Rows are reached by the grid's own keys (the grid holds the focus), not by Tab.
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events
    <div
      id={domId}
      role="row"
      aria-rowindex={index + 2}
      aria-selected={selected}
      tabIndex={-1}
      onClick={() => {
        onOpen(index, row.id);
      }}
      className={joinClasses(
        ROW,
        "absolute inset-x-0 cursor-pointer border-b border-line/60 bg-(--qvn-row-tint) [--qvn-row-tint:transparent] hover:[--qvn-row-tint:color-mix(in_oklab,var(--qvn-surface-2)_60%,transparent)]",
        selected && "[--qvn-row-tint:var(--qvn-accent-soft)]",
      )}
      style={{ gridTemplateColumns: TEMPLATE, top, height: ROW_HEIGHT }}
    >
      <div
        role="gridcell"
        aria-colindex={1}
        className={joinClasses(
          FIXED_CELL,
          "[background:linear-gradient(var(--qvn-row-tint),var(--qvn-row-tint)),var(--qvn-surface)]",
          active && "shadow-[inset_2px_0_0_var(--qvn-accent)]",
        )}
      >
        <input
          type="checkbox"
          tabIndex={-1}
          aria-label={t("findings.table.selectRow")}
          checked={selected}
          onClick={(e) => {
            e.stopPropagation();
          }}
          onChange={() => {
            onToggle(row.fingerprint);
          }}
          className={CHECKBOX}
        />
      </div>
      {COLUMN_IDS.map((column, i) => (
        <GridCell key={column} column={column} colIndex={i + 2} row={row} lang={lang} />
      ))}
    </div>
  );
});

interface GridCellProps {
  column: ColumnId;
  colIndex: number;
  row: FindingRow;
  lang: Lang;
}

function GridCell({ column, colIndex, row, lang }: GridCellProps) {
  const t = useTranslate();
  const f = row.finding;
  // The full text of a cut cell shows as the grid's own tooltip (see CellTip), and reaches
  // assistive technology as the cell's description (ARIA 1.3, which WebKit and Chromium read).
  const cell = (content: ReactNode, className: string = CELL, tip?: string) => (
    // eslint-disable-next-line jsx-a11y/role-supports-aria-props
    <div
      role="gridcell"
      aria-colindex={colIndex}
      className={className}
      data-tip={tip}
      aria-description={tip}
    >
      {content}
    </div>
  );
  switch (column) {
    case "severity":
      return cell(<SeverityBadge severity={f.severity} />, "");
    case "risk":
      return cell(<RiskMeter score={f.risk.score} level={f.risk.level} />, "");
    case "confidence":
      return cell(
        <>
          <span className="tabular-nums">{f.confidence}%</span>{" "}
          <span className="text-xs text-fg-muted">{t(`confidence.${f.confidence_level}`)}</span>
        </>,
      );
    case "rule":
      return cell(visibleText(f.rule_name), CELL, visibleText(f.rule_name));
    case "masked":
      return cell(
        <CodeValue value={f.masked} className="break-normal whitespace-nowrap" />,
        "min-w-0 truncate",
      );
    case "agent":
      return cell(t(`agent.${f.agent}`));
    case "project": {
      const project = f.project ? visibleText(f.project) : undefined;
      return cell(project ? baseName(project) : "—", CELL, project);
    }
    case "source": {
      const path = visibleText(f.location.path);
      return cell(
        <>
          <span className="text-fg-muted">{f.area}</span>{" "}
          <span className="qvn-mono text-xs">
            {shortPath(path)}
            {f.location.line > 0 && `:${f.location.line}`}
          </span>
        </>,
        CELL,
        `${f.area} · ${path}`,
      );
    }
    case "firstSeen": {
      const dates = datesOf(row, lang);
      return cell(dates.firstSeen, CELL, dates.firstSeenFull);
    }
    case "lastSeen": {
      const dates = datesOf(row, lang);
      return cell(<RelativeTime time={row.lastSeen} lang={lang} />, CELL, dates.lastSeenFull);
    }
    case "occurrences":
      return cell(
        formatNumber(row.occurrences, lang),
        joinClasses(CELL, "text-right tabular-nums"),
      );
    case "exposure":
      return cell(t(`exposure.${f.exposure}`));
    case "status":
      return cell(<StatusBadge status={row.status} />, "");
  }
}
