// The date range filter: first and last day, each cleared by emptying its box.
import { CalendarRange } from "lucide-react";
import { useId } from "react";
import { useTranslate } from "../../../i18n/hooks";
import { Popover } from "./Popover";

export interface DateRangeProps {
  from: string | undefined;
  to: string | undefined;
  onChange: (bounds: { from?: string | undefined; to?: string | undefined }) => void;
}

const INPUT =
  "h-8 w-full rounded-lg border border-line bg-surface-2 px-2.5 text-sm text-fg outline-none focus:border-accent [color-scheme:inherit]";

export function DateRange({ from, to, onChange }: DateRangeProps) {
  const t = useTranslate();
  const fromId = useId();
  const toId = useId();
  const bounds = (from ? 1 : 0) + (to ? 1 : 0);
  return (
    <Popover
      label={t("findings.filters.date")}
      badge={bounds}
      accent={bounds > 0}
      width={248}
      icon={<CalendarRange size={13} aria-hidden="true" />}
    >
      {() => (
        <div className="flex flex-col gap-2.5">
          <div>
            <label htmlFor={fromId} className="mb-1 block text-xs font-medium text-fg-muted">
              {t("findings.filters.from")}
            </label>
            <input
              id={fromId}
              type="date"
              value={from ?? ""}
              max={to}
              onChange={(e) => {
                const value = e.target.value;
                // A first day after the last day is not taken.
                if (value === "" || !to || value <= to) onChange({ from: value || undefined });
              }}
              className={INPUT}
            />
          </div>
          <div>
            <label htmlFor={toId} className="mb-1 block text-xs font-medium text-fg-muted">
              {t("findings.filters.to")}
            </label>
            <input
              id={toId}
              type="date"
              value={to ?? ""}
              min={from}
              onChange={(e) => {
                const value = e.target.value;
                if (value === "" || !from || value >= from) onChange({ to: value || undefined });
              }}
              className={INPUT}
            />
          </div>
          <p className="text-xs text-fg-muted">{t("findings.filters.dateHint")}</p>
        </div>
      )}
    </Popover>
  );
}
