// The row of filter buttons: eight list filters and the date range.
import { visibleText } from "../../../components";
import { categoryLabel } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { TranslationKey } from "../../../i18n/translate";
import type { FindingFilter } from "../../../store/store";
import {
  chooseIn,
  chosenIn,
  patchFilter,
  toggleValue,
  type ExtraFilter,
  type FilterOption,
  type FilterOptions,
  type Filters,
  type ListField,
} from "../model";
import { DateRange } from "./DateRange";
import { ListFilter, type LabelledOption } from "./ListFilter";

export interface FilterBarProps {
  options: FilterOptions;
  filter: FindingFilter;
  extra: ExtraFilter;
  onChange: (next: Filters) => void;
}

type Namespace = "severity" | "agent" | "origin" | "exposure" | "status";

export function FilterBar({ options, filter, extra, onChange }: FilterBarProps) {
  const t = useTranslate();
  const lang = useLang();

  const named = (ns: Namespace, list: FilterOption[]): LabelledOption[] =>
    list.map((o) => ({ ...o, label: t(`${ns}.${o.value}` as TranslationKey) }));
  const own = (list: FilterOption[]): LabelledOption[] =>
    list.map((o) => ({
      ...o,
      label: visibleText(o.label ?? o.value),
      tooltip: o.tooltip === undefined ? undefined : visibleText(o.tooltip),
    }));

  // Each list's choice goes through the same function its option counts are made with.
  const listFilter = (
    field: ListField,
    label: TranslationKey,
    opts: LabelledOption[],
    width?: number,
  ) => {
    const filters = { filter, extra };
    const chosen = chosenIn(filters, field);
    return (
      <ListFilter
        label={t(label)}
        width={width}
        options={opts}
        chosen={chosen}
        onToggle={(v) => {
          onChange(chooseIn(filters, field, toggleValue(chosen, v)));
        }}
        onClear={() => {
          onChange(chooseIn(filters, field, []));
        }}
      />
    );
  };

  return (
    <div
      className="flex flex-wrap items-center gap-2"
      role="group"
      aria-label={t("findings.filters.label")}
    >
      {listFilter("severity", "findings.filters.severity", named("severity", options.severity))}
      {listFilter("agent", "findings.filters.agent", named("agent", options.agent))}
      {listFilter(
        "category",
        "findings.filters.category",
        options.category.map((o) => ({ ...o, label: categoryLabel(lang, o.value) })),
      )}
      {listFilter("origin", "findings.filters.origin", named("origin", options.origin))}
      {listFilter("exposure", "findings.filters.exposure", named("exposure", options.exposure))}
      {listFilter("status", "findings.filters.status", named("status", options.status))}
      {listFilter("project", "findings.filters.project", own(options.project), 300)}
      {listFilter("rule", "findings.filters.rule", own(options.rule), 300)}
      <DateRange
        from={filter.from}
        to={filter.to}
        onChange={(bounds) => {
          onChange({ filter: patchFilter(filter, bounds), extra });
        }}
      />
    </div>
  );
}
