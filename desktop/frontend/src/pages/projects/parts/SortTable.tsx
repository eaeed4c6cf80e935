// A sortable table of rows that each open something: sort buttons in the headers, rows focusable
// and opened by click, Enter or Space, and "Show more" past the first rows. Where the window is too
// narrow for every column it scrolls sideways with its first column kept in view.
import { ArrowDown, ArrowUp, ChevronsUpDown } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { Button, joinClasses } from "../../../components";
import { TableScroll } from "../../../components/TableScroll";
import { useTranslate } from "../../../i18n/hooks";
import { PAGE_SIZE, showMore, type Sort } from "../model";

export interface Column<R, C extends string> {
  id: C;
  label: string;
  /** Pixels; the column takes the rest, at least REST_MIN_WIDTH, when absent. */
  width?: number;
  right?: boolean;
  cell: (row: R) => ReactNode;
}

/** The narrowest the column without a width of its own is drawn. */
export const REST_MIN_WIDTH = 240;

export interface SortTableProps<R, C extends string> {
  /** Names the table (its caption for screen readers). */
  caption: string;
  columns: readonly Column<R, C>[];
  /** The rows in default order. */
  rows: readonly R[];
  initialSort: Sort<C>;
  sortRows: (rows: readonly R[], sort: Sort<C>) => R[];
  nextSort: (sort: Sort<C>, column: C) => Sort<C>;
  rowKey: (row: R) => string;
  rowLabel: (row: R) => string;
  /** Opens a row; null for a row that opens nothing. */
  onOpen: (row: R) => (() => void) | null;
}

export function SortTable<R, C extends string>({
  caption,
  columns,
  rows,
  initialSort,
  sortRows,
  nextSort,
  rowKey,
  rowLabel,
  onOpen,
}: SortTableProps<R, C>) {
  const t = useTranslate();
  const [sort, setSort] = useState(initialSort);
  const [shown, setShown] = useState(PAGE_SIZE);
  const sorted = sortRows(rows, sort);
  const visible = sorted.slice(0, shown);
  const remaining = sorted.length - visible.length;

  const onRowKey = (open: (() => void) | null) => (e: KeyboardEvent<HTMLTableRowElement>) => {
    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    open?.();
  };

  // Fixed layout gives every column its width; below this the table scrolls instead of squeezing
  // the remaining column to nothing.
  const minWidth = columns.reduce((sum, c) => sum + (c.width ?? REST_MIN_WIDTH), 0);

  return (
    <div>
      <TableScroll label={caption} className="rounded-xl border border-line">
        <table
          className="qvn-sticky-first w-full table-fixed border-collapse text-sm"
          style={{ minWidth }}
        >
          <caption className="sr-only">{caption}</caption>
          <colgroup>
            {columns.map((c) => (
              <col key={c.id} style={c.width === undefined ? undefined : { width: c.width }} />
            ))}
          </colgroup>
          <thead className="bg-surface-2">
            <tr>
              {columns.map((c) => {
                const active = sort.column === c.id;
                const Icon = !active ? ChevronsUpDown : sort.dir === "asc" ? ArrowUp : ArrowDown;
                return (
                  <th
                    key={c.id}
                    scope="col"
                    aria-sort={active ? (sort.dir === "asc" ? "ascending" : "descending") : "none"}
                    className={joinClasses(
                      "h-10 px-3 font-semibold whitespace-nowrap",
                      c.right ? "text-right" : "text-left",
                    )}
                  >
                    <button
                      type="button"
                      className={joinClasses(
                        "inline-flex items-center gap-1 text-[11px] tracking-wide uppercase",
                        active ? "text-fg" : "text-fg-subtle hover:text-fg",
                      )}
                      onClick={() => {
                        setSort(nextSort(sort, c.id));
                      }}
                    >
                      {c.label}
                      <Icon
                        size={12}
                        aria-hidden="true"
                        className={active ? "text-accent" : undefined}
                      />
                    </button>
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody>
            {visible.map((row) => {
              const open = onOpen(row);
              return (
                <tr
                  key={rowKey(row)}
                  tabIndex={0}
                  aria-label={rowLabel(row)}
                  onClick={open ?? undefined}
                  onKeyDown={onRowKey(open)}
                  className={joinClasses(
                    "h-10 border-t border-line outline-none focus-visible:bg-surface-2 focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-inset",
                    open && "cursor-pointer hover:bg-surface-2",
                  )}
                >
                  {columns.map((c) => (
                    <td
                      key={c.id}
                      className={joinClasses("truncate px-3", c.right && "text-right tabular-nums")}
                    >
                      {c.cell(row)}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      </TableScroll>
      {remaining > 0 && (
        <div className="mt-3 flex justify-center">
          <Button
            onClick={() => {
              setShown(showMore(shown, sorted.length));
            }}
          >
            {t("projects.showMore", { n: remaining })}
          </Button>
        </div>
      )}
    </div>
  );
}
