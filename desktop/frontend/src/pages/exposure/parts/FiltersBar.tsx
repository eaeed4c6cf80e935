// The map's filters: risk levels, agent, project, period and reused credentials only.
import { RotateCcw } from "lucide-react";
import { useId } from "react";
import {
  Button,
  joinClasses,
  SegmentedControl,
  SelectField,
  SEVERITY_COLORS,
  SEVERITY_ICONS,
  SEVERITY_ORDER,
  Switch,
} from "../../../components";
import { useChartText } from "../../../shared/pageStates";
import type { Severity } from "../../../ipc/types";
import type { FilterChoices } from "../model";

export type Period = "all" | "7" | "30" | "90" | "365";

export interface Filters {
  levels: Severity[];
  agent: string;
  project: string;
  period: Period;
  reusedOnly: boolean;
}

export const DEFAULT_FILTERS: Filters = {
  levels: [],
  agent: "",
  project: "",
  period: "all",
  reusedOnly: false,
};

export function filtersSet(f: Filters): boolean {
  return (
    f.levels.length > 0 || f.agent !== "" || f.project !== "" || f.period !== "all" || f.reusedOnly
  );
}

export interface FiltersBarProps {
  filters: Filters;
  choices: FilterChoices;
  onChange: (filters: Filters) => void;
  onResetView: () => void;
}

export function FiltersBar({ filters, choices, onChange, onResetView }: FiltersBarProps) {
  const { t, label } = useChartText();
  const riskId = useId();
  const set = (patch: Partial<Filters>) => {
    onChange({ ...filters, ...patch });
  };
  const periods: { value: Period; label: string }[] = [
    { value: "all", label: t("exposureMap.filter.allTime") },
    { value: "7", label: t("exposureMap.filter.days", { n: 7 }) },
    { value: "30", label: t("exposureMap.filter.days", { n: 30 }) },
    { value: "90", label: t("exposureMap.filter.days", { n: 90 }) },
    { value: "365", label: t("exposureMap.filter.year") },
  ];
  return (
    <div className="qvn-card flex flex-wrap items-end gap-4 p-4">
      <div>
        <span className="mb-1.5 block text-xs font-medium text-fg-muted" id={riskId}>
          {t("exposureMap.filter.risk")}
        </span>
        <div className="flex gap-1" role="group" aria-labelledby={riskId}>
          {SEVERITY_ORDER.map((s) => {
            const Icon = SEVERITY_ICONS[s];
            const pressed = filters.levels.includes(s);
            return (
              <button
                key={s}
                type="button"
                aria-pressed={pressed}
                title={t(`severity.${s}`)}
                onClick={() => {
                  set({
                    levels: pressed
                      ? filters.levels.filter((l) => l !== s)
                      : [...filters.levels, s],
                  });
                }}
                className={joinClasses(
                  "flex h-9 items-center gap-1.5 rounded-lg border px-2.5 text-xs transition-colors",
                  pressed
                    ? "border-accent bg-accent-soft text-fg"
                    : "border-line bg-surface-2 text-fg-muted hover:text-fg",
                )}
              >
                <Icon size={14} aria-hidden="true" style={{ color: SEVERITY_COLORS[s] }} />
                {t(`severity.${s}`)}
              </button>
            );
          })}
        </div>
      </div>
      <SelectField
        className="w-44"
        label={t("exposureMap.filter.agent")}
        value={filters.agent}
        onChange={(agent) => {
          set({ agent });
        }}
        options={[
          { value: "", label: t("exposureMap.filter.allAgents") },
          ...choices.agents.map((a) => ({ value: a, label: label("agent", a) })),
        ]}
      />
      <SelectField
        className="w-52"
        label={t("exposureMap.filter.project")}
        value={filters.project}
        onChange={(project) => {
          set({ project });
        }}
        options={[{ value: "", label: t("exposureMap.filter.allProjects") }, ...choices.projects]}
      />
      <div>
        <span className="mb-1.5 block text-xs font-medium text-fg-muted">
          {t("exposureMap.filter.period")}
        </span>
        <SegmentedControl
          label={t("exposureMap.filter.period")}
          value={filters.period}
          onChange={(period) => {
            set({ period });
          }}
          options={periods}
        />
      </div>
      <div className="min-w-56">
        <Switch
          checked={filters.reusedOnly}
          onChange={(reusedOnly) => {
            set({ reusedOnly });
          }}
          label={t("exposureMap.filter.reusedOnly")}
        />
      </div>
      <div className="ml-auto flex gap-2">
        {filtersSet(filters) && (
          <Button
            size="sm"
            variant="ghost"
            onClick={() => {
              onChange(DEFAULT_FILTERS);
            }}
          >
            {t("actions.clearFilters")}
          </Button>
        )}
        <Button size="sm" icon={RotateCcw} onClick={onResetView}>
          {t("exposureMap.graph.reset")}
        </Button>
      </div>
    </div>
  );
}
