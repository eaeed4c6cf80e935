// The row of filter buttons: eight list filters and the date range.
import { visibleText } from "../../../components";
import { categoryLabel } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { TranslationKey } from "../../../i18n/translate";
import type { FindingFilter } from "../../../store/store";
import {
  chooseProjects,
  chooseRules,
  chosenProjects,
  chosenRules,
  patchExtra,
  patchFilter,
  toggleValue,
  type ExtraFilter,
  type FilterOption,
  type FilterOptions,
  type Filters,
} from "../model";
import { DateRange } from "./DateRange";
import { ListFilter, type LabelledOption } from "./ListFilter";

export interface FilterBarProps {
  options: FilterOptions;
  filter: FindingFilter;
  extra: ExtraFilter;
  onChange: (next: Filters) => void;
}

type StoreList = "severity" | "agent" | "category" | "origin" | "status";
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

  const storeList = (field: StoreList, label: TranslationKey, opts: LabelledOption[]) => {
    const chosen = filter[field] ?? [];
    return (
      <ListFilter
        label={t(label)}
        options={opts}
        chosen={chosen}
        onToggle={(v) => {
          onChange({ filter: patchFilter(filter, { [field]: toggleValue(chosen, v) }), extra });
        }}
        onClear={() => {
          onChange({ filter: patchFilter(filter, { [field]: undefined }), extra });
        }}
      />
    );
  };

  const exposure = extra.exposure ?? [];
  const projects = chosenProjects(filter, extra);
  const rules = chosenRules(filter, extra);

  return (
    <div
      className="flex flex-wrap items-center gap-2"
      role="group"
      aria-label={t("findings.filters.label")}
    >
      {storeList("severity", "findings.filters.severity", named("severity", options.severity))}
      {storeList("agent", "findings.filters.agent", named("agent", options.agent))}
      {storeList(
        "category",
        "findings.filters.category",
        options.category.map((o) => ({ ...o, label: categoryLabel(lang, o.value) })),
      )}
      {storeList("origin", "findings.filters.origin", named("origin", options.origin))}
      <ListFilter
        label={t("findings.filters.exposure")}
        options={named("exposure", options.exposure)}
        chosen={exposure}
        onToggle={(v) => {
          onChange({ filter, extra: patchExtra(extra, { exposure: toggleValue(exposure, v) }) });
        }}
        onClear={() => {
          onChange({ filter, extra: patchExtra(extra, { exposure: undefined }) });
        }}
      />
      {storeList("status", "findings.filters.status", named("status", options.status))}
      <ListFilter
        label={t("findings.filters.project")}
        width={300}
        options={own(options.project)}
        chosen={projects}
        onToggle={(v) => {
          onChange(chooseProjects(filter, extra, toggleValue(projects, v)));
        }}
        onClear={() => {
          onChange(chooseProjects(filter, extra, []));
        }}
      />
      <ListFilter
        label={t("findings.filters.rule")}
        width={300}
        options={own(options.rule)}
        chosen={rules}
        onToggle={(v) => {
          onChange(chooseRules(filter, extra, toggleValue(rules, v)));
        }}
        onClear={() => {
          onChange(chooseRules(filter, extra, []));
        }}
      />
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
