// A sortable table of rows that each open something: sort buttons in the headers, rows focusable
// and opened by click, Enter or Space, and "Show more" past the first rows.
import { ArrowDown, ArrowUp, ChevronsUpDown } from "lucide-react";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { Button, joinClasses } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { PAGE_SIZE, showMore, type Sort } from "../model";

export interface Column<R, C extends string> {
  id: C;
  label: string;
  /** A CSS width; the column takes the rest when absent. */
  width?: string;
  right?: boolean;
  cell: (row: R) => ReactNode;
}

export interface SortTableProps<R, C extends string> {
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

  return (
    <div>
      <div className="overflow-x-auto rounded-xl border border-line">
        <table className="w-full min-w-[900px] table-fixed border-collapse text-sm">
          <colgroup>
            {columns.map((c) => (
              <col key={c.id} style={c.width ? { width: c.width } : undefined} />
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
                      "h-10 px-3 font-semibold",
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
      </div>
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
