// The rule catalogue: filters, the rules grouped by category, and the selected rule's details.
import { Search } from "lucide-react";
import { useId, useMemo, useState } from "react";
import {
  Card,
  EmptyState,
  SelectField,
  SEVERITY_ORDER,
  SeverityBadge,
  joinClasses,
  visibleText,
} from "../../../components";
import { categoryLabel, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { RuleInfo } from "../../../ipc/types";
import {
  filterRules,
  groupRules,
  NO_FILTER,
  RULE_FLAGS,
  validatorName,
  type CatalogueFilter,
  type RuleFlag,
  type SeverityFilter,
} from "../model";
import { RuleDetail, RuleFlags } from "./RuleDetail";

const VISIBLE_KEYWORDS = 3;
const FLAG_LABELS = {
  all: "rules.filter.flagAll",
  privacy: "rules.filter.flagPrivacy",
  deep: "rules.filter.flagDeep",
  custom: "rules.filter.flagCustom",
} as const satisfies Record<RuleFlag, string>;

// Wide screens show keywords, validator and flags as well.
const ROW_GRID =
  "grid grid-cols-[minmax(0,1fr)_110px_44px] items-center gap-3 2xl:grid-cols-[minmax(0,1fr)_110px_44px_minmax(0,220px)_90px_minmax(0,150px)]";

export function Catalog({ rules }: { rules: readonly RuleInfo[] }) {
  const t = useTranslate();
  const lang = useLang();
  const searchId = useId();
  const [filter, setFilter] = useState<CatalogueFilter>(NO_FILTER);
  const [selected, setSelected] = useState<string | null>(null);
  const groups = useMemo(() => groupRules(filterRules(rules, filter)), [rules, filter]);
  const shown = groups.reduce((n, g) => n + g.rules.length, 0);
  const selectedRule = selected === null ? undefined : rules.find((r) => r.id === selected);

  return (
    // The details stand beside the list from the smallest window up, and stay in view while the
    // list scrolls; taller than the view, they scroll on their own.
    <div className="grid items-start gap-4 lg:grid-cols-[minmax(0,1fr)_340px] xl:grid-cols-[minmax(0,1fr)_400px]">
      <div className="min-w-0 space-y-4">
        <Card>
          <div className="flex flex-wrap items-end gap-3">
            <div className="min-w-[220px] flex-1">
              <label htmlFor={searchId} className="mb-1.5 block text-xs font-medium text-fg-muted">
                {t("rules.filter.search")}
              </label>
              <div className="relative">
                <Search
                  size={14}
                  aria-hidden="true"
                  className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-fg-subtle"
                />
                <input
                  id={searchId}
                  type="search"
                  value={filter.search}
                  placeholder={t("rules.filter.searchPlaceholder")}
                  onChange={(e) => {
                    setFilter({ ...filter, search: e.target.value });
                  }}
                  className="h-9 w-full rounded-lg border border-line bg-surface-2 pr-3 pl-8 text-sm text-fg outline-none placeholder:text-fg-subtle focus:border-accent"
                />
              </div>
            </div>
            <SelectField<SeverityFilter>
              className="w-40"
              label={t("rules.filter.severity")}
              value={filter.severity}
              onChange={(severity) => {
                setFilter({ ...filter, severity });
              }}
              options={[
                { value: "all", label: t("misc.all") },
                ...SEVERITY_ORDER.map((s) => ({ value: s, label: t(`severity.${s}`) })),
              ]}
            />
            <SelectField<RuleFlag>
              className="w-44"
              label={t("rules.filter.flag")}
              value={filter.flag}
              onChange={(flag) => {
                setFilter({ ...filter, flag });
              }}
              options={RULE_FLAGS.map((f) => ({ value: f, label: t(FLAG_LABELS[f]) }))}
            />
            <p aria-live="polite" className="ml-auto pb-2 text-xs text-fg-muted">
              {t("rules.filter.showing", {
                shown: formatNumber(shown, lang),
                total: rules.length,
              })}
            </p>
          </div>
        </Card>
        {groups.length === 0 ? (
          <Card>
            <EmptyState
              icon={Search}
              title={t("rules.list.empty")}
              body={t("rules.list.emptyBody")}
            />
          </Card>
        ) : (
          groups.map((group) => {
            const label = categoryLabel(lang, group.category);
            return (
              <Card
                key={group.category}
                padded={false}
                title={
                  <span className="flex items-center gap-2">
                    {label}
                    <span className="text-xs font-normal text-fg-subtle">
                      {formatNumber(group.rules.length, lang)}
                    </span>
                  </span>
                }
              >
                <div className="pt-3 pb-2">
                  <div
                    aria-hidden="true"
                    className={joinClasses(
                      ROW_GRID,
                      "border-b border-line px-5 pb-2 text-[11px] font-medium tracking-wider text-fg-subtle uppercase",
                    )}
                  >
                    <span>{t("rules.list.rule")}</span>
                    <span>{t("rules.list.severity")}</span>
                    <span title={t("rules.list.confidence")}>%</span>
                    <span className="hidden 2xl:block">{t("rules.list.keywords")}</span>
                    <span className="hidden 2xl:block">{t("rules.list.validator")}</span>
                    <span className="hidden 2xl:block">{t("rules.list.flags")}</span>
                  </div>
                  <ul aria-label={t("rules.list.caption", { category: label })}>
                    {group.rules.map((rule) => (
                      <li key={rule.id}>
                        <RuleRow
                          rule={rule}
                          selected={rule.id === selected}
                          onSelect={() => {
                            setSelected(rule.id);
                          }}
                        />
                      </li>
                    ))}
                  </ul>
                </div>
              </Card>
            );
          })
        )}
      </div>
      <div className="lg:sticky lg:top-0 lg:-m-2 lg:max-h-[calc(100vh-7rem)] lg:overflow-y-auto lg:p-2">
        <RuleDetail rule={selectedRule} />
      </div>
    </div>
  );
}

function RuleRow({
  rule,
  selected,
  onSelect,
}: {
  rule: RuleInfo;
  selected: boolean;
  onSelect: () => void;
}) {
  const t = useTranslate();
  const validator = validatorName(rule);
  const more = rule.keywords.length - VISIBLE_KEYWORDS;
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={joinClasses(
        ROW_GRID,
        "w-full border-l-2 px-5 py-2.5 text-left transition-colors",
        selected ? "border-accent bg-accent-soft" : "border-transparent hover:bg-surface-2",
      )}
    >
      <span className="min-w-0">
        <span className="block truncate text-sm font-medium text-fg">{visibleText(rule.name)}</span>
        <span className="qvn-mono block truncate text-xs text-fg-subtle">
          {visibleText(rule.id)}
        </span>
      </span>
      <span>
        <SeverityBadge severity={rule.severity} />
      </span>
      <span className="text-sm text-fg-muted tabular-nums">
        <span className="sr-only">{t("rules.list.confidence")}: </span>
        {rule.confidence}
      </span>
      <span className="hidden min-w-0 flex-wrap gap-1 2xl:flex">
        {rule.keywords.slice(0, VISIBLE_KEYWORDS).map((k) => (
          <span
            key={k}
            className="qvn-mono max-w-full truncate rounded border border-line bg-surface-2 px-1.5 text-[11px] text-fg-muted"
          >
            {visibleText(k)}
          </span>
        ))}
        {more > 0 && (
          <span className="text-[11px] text-fg-subtle">
            {t("rules.list.moreKeywords", { n: more })}
          </span>
        )}
      </span>
      <span className="hidden truncate text-xs text-fg-muted 2xl:block">
        {validator ?? t("rules.validator.none")}
      </span>
      <span className="hidden flex-wrap gap-1 2xl:flex">
        <RuleFlags rule={rule} />
      </span>
    </button>
  );
}
