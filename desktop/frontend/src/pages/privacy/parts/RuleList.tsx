// Privacy findings by detection rule: level, name, category, sample values, share and counts.
import { categoryLabel, formatNumber } from "../../../i18n/format";
import { sanitizeText } from "../../../charts/text";
import { CodeValue, SeverityBadge, Tag } from "../../../components";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { barWidth, moreValues, type PrivacyRuleGroup } from "../model";

export function RuleList({
  groups,
  onOpen,
}: {
  groups: readonly PrivacyRuleGroup[];
  onOpen: (group: PrivacyRuleGroup) => void;
}) {
  const t = useTranslate();
  const lang = useLang();
  const largest = groups[0]?.count ?? 0;
  return (
    <ul className="flex flex-col gap-2">
      {groups.map((g) => {
        const more = moreValues(g);
        return (
          <li key={g.ruleId}>
            <button
              type="button"
              onClick={() => {
                onOpen(g);
              }}
              className="w-full rounded-xl border border-line bg-surface-2/40 px-4 py-3 text-left transition-colors hover:border-line-strong hover:bg-surface-2"
            >
              <div className="flex items-start justify-between gap-3">
                <div className="flex min-w-0 flex-wrap items-center gap-2">
                  <SeverityBadge severity={g.level} compact />
                  <span className="font-semibold text-fg">{sanitizeText(g.ruleName)}</span>
                  <Tag>{categoryLabel(lang, g.category)}</Tag>
                </div>
                <span className="shrink-0 text-right">
                  <span className="text-base font-semibold text-fg tabular-nums">
                    {formatNumber(g.count, lang)}
                  </span>{" "}
                  <span className="text-xs text-fg-muted">
                    {t("privacy.list.findings", { n: g.count })}
                  </span>
                </span>
              </div>
              <div className="mt-2 flex flex-wrap items-center gap-1.5">
                {g.samples.map((s) => (
                  <CodeValue key={s} value={sanitizeText(s)} className="max-w-[220px] truncate" />
                ))}
                {more > 0 && (
                  <span className="text-xs text-fg-muted">
                    {t("privacy.list.more", { n: more })}
                  </span>
                )}
              </div>
              <div className="mt-2 h-1 rounded-full bg-surface-3">
                <div
                  className="h-1 rounded-full bg-sky"
                  style={{ width: `${barWidth(g.count, largest)}%` }}
                />
              </div>
              <p className="mt-1.5 text-xs text-fg-muted">
                {t("privacy.list.meta", {
                  unique: g.unique,
                  sessions: g.sessions,
                  projects: g.projects,
                })}
              </p>
            </button>
          </li>
        );
      })}
    </ul>
  );
}
