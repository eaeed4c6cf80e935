// The date range filter: first and last day, each cleared by emptying its box; each day is typed in
// the language's order. Text that is no date is refused in words and kept: Tab does not take the
// focus out of the panel (which would close it and lose the text) until it is corrected or emptied.
import { CalendarRange } from "lucide-react";
import { DateField } from "../../../components";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { Popover } from "./Popover";

export interface DateRangeProps {
  from: string | undefined;
  to: string | undefined;
  onChange: (bounds: { from?: string | undefined; to?: string | undefined }) => void;
}

export function DateRange({ from, to, onChange }: DateRangeProps) {
  const t = useTranslate();
  const lang = useLang();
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
          <DateField
            size="sm"
            label={t("findings.filters.from")}
            lang={lang}
            holdUnreadable
            value={from ?? ""}
            onChange={(value, valid) => {
              // A first day after the last day is not taken.
              if (valid && (value === "" || !to || value <= to))
                onChange({ from: value || undefined });
            }}
          />
          <DateField
            size="sm"
            label={t("findings.filters.to")}
            lang={lang}
            holdUnreadable
            value={to ?? ""}
            onChange={(value, valid) => {
              if (valid && (value === "" || !from || value >= from))
                onChange({ to: value || undefined });
            }}
          />
          <p className="text-xs text-fg-muted">{t("findings.filters.dateHint")}</p>
        </div>
      )}
    </Popover>
  );
}
