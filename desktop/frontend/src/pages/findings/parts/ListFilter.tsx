// One list filter: a popover button with the number of chosen values, and a panel of check boxes
// with the occurrence count of each option.
import { useState } from "react";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { formatNumber } from "../../../i18n/format";
import { OPTION_SEARCH_FROM, visibleOptions } from "../model";
import { Popover } from "./Popover";

export interface LabelledOption {
  value: string;
  label: string;
  tooltip?: string;
  count: number;
}

export interface ListFilterProps {
  label: string;
  options: readonly LabelledOption[];
  chosen: readonly string[];
  onToggle: (value: string) => void;
  onClear: () => void;
  width?: number;
}

export function ListFilter({
  label,
  options,
  chosen,
  onToggle,
  onClear,
  width = 264,
}: ListFilterProps) {
  return (
    <Popover label={label} badge={chosen.length} accent={chosen.length > 0} width={width}>
      {() => (
        <OptionList
          label={label}
          options={options}
          chosen={chosen}
          onToggle={onToggle}
          onClear={onClear}
        />
      )}
    </Popover>
  );
}

function OptionList({ label, options, chosen, onToggle, onClear }: Omit<ListFilterProps, "width">) {
  const t = useTranslate();
  const lang = useLang();
  const [query, setQuery] = useState("");
  const shown = visibleOptions(options, query);
  return (
    <div className="flex flex-col gap-2">
      {options.length >= OPTION_SEARCH_FROM && (
        <input
          type="search"
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
          }}
          placeholder={t("findings.filters.filterOptions")}
          aria-label={t("findings.filters.filterOptions")}
          autoComplete="off"
          spellCheck={false}
          className="h-8 w-full rounded-lg border border-line bg-surface-2 px-2.5 text-xs text-fg outline-none placeholder:text-fg-subtle focus:border-accent"
        />
      )}
      <ul className="max-h-72 overflow-y-auto" aria-label={label}>
        {shown.map((o) => (
          <li key={o.value}>
            <label
              title={o.tooltip}
              className="flex cursor-pointer items-center gap-2 rounded-md px-1.5 py-1 text-sm text-fg hover:bg-surface-2"
            >
              <input
                type="checkbox"
                checked={chosen.includes(o.value)}
                onChange={() => {
                  onToggle(o.value);
                }}
                className="size-4 shrink-0 accent-[var(--qvn-accent)]"
              />
              <span className="min-w-0 flex-1 truncate">{o.label}</span>
              <span className="text-xs text-fg-subtle tabular-nums">
                {formatNumber(o.count, lang)}
              </span>
            </label>
          </li>
        ))}
      </ul>
      {shown.length === 0 && (
        <p className="px-1.5 py-1 text-xs text-fg-subtle">{t("findings.filters.noOptions")}</p>
      )}
      {chosen.length > 0 && (
        <button
          type="button"
          onClick={onClear}
          className="self-start rounded-md px-1.5 py-1 text-xs font-medium text-accent hover:bg-accent-soft"
        >
          {t("findings.filters.clearOne")}
        </button>
      )}
    </div>
  );
}
