// The line under the filters: how many rows are shown of how many, then one removable chip per
// active filter value and a button that clears them all.
import { X } from "lucide-react";
import { cutShort, formatDateText, visibleText } from "../../../components";
import { baseName, categoryLabel, formatDateTime, formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { TranslationKey } from "../../../i18n/translate";
import type { Chip, Mode } from "../model";

export interface ActiveFiltersProps {
  shown: number;
  total: number;
  mode: Mode;
  chips: readonly Chip[];
  /** The rule name of a rule id, or the id. */
  ruleName: (id: string) => string;
  onRemove: (chip: Chip) => void;
  onClear: () => void;
}

const GROUP_KEYS: Record<Chip["group"], TranslationKey> = {
  search: "findings.chips.search",
  severity: "findings.filters.severity",
  agent: "findings.filters.agent",
  category: "findings.filters.category",
  origin: "findings.filters.origin",
  exposure: "findings.filters.exposure",
  status: "findings.filters.status",
  risk: "findings.chips.risk",
  project: "findings.filters.project",
  rule: "findings.filters.rule",
  from: "findings.filters.from",
  to: "findings.filters.to",
  session: "findings.chips.session",
  fingerprint: "findings.chips.fingerprint",
  privacy: "findings.chips.kind",
  privacyData: "findings.chips.kind",
  firstSeen: "findings.chips.firstSeen",
};

export function ActiveFilters({
  shown,
  total,
  mode,
  chips,
  ruleName,
  onRemove,
  onClear,
}: ActiveFiltersProps) {
  const t = useTranslate();
  const lang = useLang();

  const labelOf = (chip: Chip): { text: string; title?: string } => {
    const v = chip.value;
    switch (chip.group) {
      case "severity":
      case "agent":
      case "origin":
      case "exposure":
      case "status":
        return { text: t(`${chip.group}.${v}` as TranslationKey) };
      case "risk":
        return { text: t(`severity.${v}` as TranslationKey) };
      case "category":
        return { text: categoryLabel(lang, v) };
      case "project":
        return { text: visibleText(baseName(v)), title: visibleText(v) };
      case "rule":
        return { text: visibleText(ruleName(v)), title: v };
      case "fingerprint":
        return { text: `${v.slice(0, 12)}…`, title: v };
      case "privacy":
        return {
          text: t(v === "true" ? "findings.chips.privacyOnly" : "findings.chips.secretsOnly"),
        };
      case "privacyData":
        return {
          text: t(v === "true" ? "findings.chips.privacyData" : "findings.chips.noPrivacyData"),
        };
      case "firstSeen":
        return { text: formatDateTime(v, lang), title: v };
      case "search":
        // What was searched for may be a pasted secret: never shown whole.
        return { text: visibleText(cutShort(v)) };
      case "from":
      case "to":
        // A day as the date range takes it: in the language's order.
        return { text: visibleText(formatDateText(v, lang)) };
      case "session":
        return { text: visibleText(v) };
    }
  };

  return (
    <div className="flex flex-wrap items-center gap-2 text-xs">
      <span className="text-fg-muted">
        <span className="font-semibold text-fg tabular-nums">{formatNumber(shown, lang)}</span>{" "}
        {t(mode === "unique" ? "findings.count.unique" : "findings.count.all", {
          total,
        })}
      </span>
      {chips.length > 0 && (
        <>
          <span className="ml-2 text-fg-subtle">{t("findings.chips.label")}</span>
          <ul className="contents">
            {chips.map((chip) => {
              const { text, title } = labelOf(chip);
              const full = `${t(GROUP_KEYS[chip.group])}: ${text}`;
              return (
                <li key={`${chip.group}\u0000${chip.value}`} className="contents">
                  <button
                    type="button"
                    title={title}
                    aria-label={t("findings.chips.remove", { filter: full })}
                    onClick={() => {
                      onRemove(chip);
                    }}
                    className="inline-flex max-w-72 items-center gap-1 rounded-md border border-accent/30 bg-accent-soft px-1.5 py-0.5 text-accent hover:bg-accent/20"
                  >
                    <span className="truncate">{full}</span>
                    <X size={12} aria-hidden="true" />
                  </button>
                </li>
              );
            })}
          </ul>
          <button
            type="button"
            onClick={onClear}
            className="rounded-md px-1.5 py-0.5 font-medium text-fg-muted hover:bg-surface-2 hover:text-fg"
          >
            {t("actions.clearFilters")}
          </button>
        </>
      )}
    </div>
  );
}
