// The issues of the last scan, one collapsible section per kind.
import { ChevronRight } from "lucide-react";
import { useMemo } from "react";
import { Card, EmptyState, Tag, visibleText } from "../../../components";
import { formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { ScanIssue } from "../../../ipc/types";
import { groupIssues, isSevereKind, listedIssues, type IssueGroup } from "../model";

export function IssuesCard({ issues }: { issues: readonly ScanIssue[] }) {
  const t = useTranslate();
  const groups = useMemo(() => groupIssues(issues), [issues]);
  return (
    <Card
      title={t("diagnostics.issues.title")}
      subtitle={t("diagnostics.issues.subtitle")}
      padded={groups.length === 0}
    >
      {groups.length === 0 ? (
        <EmptyState
          title={t("diagnostics.issues.empty")}
          body={t("diagnostics.issues.emptyBody")}
        />
      ) : (
        <div className="mt-3 divide-y divide-line border-t border-line">
          {groups.map((group) => (
            <IssueSection key={group.kind} group={group} />
          ))}
        </div>
      )}
    </Card>
  );
}

function IssueSection({ group }: { group: IssueGroup }) {
  const t = useTranslate();
  const lang = useLang();
  const { shown, more } = listedIssues(group);
  return (
    <details className="group">
      <summary className="flex cursor-pointer list-none items-start gap-3 px-5 py-3 hover:bg-surface-2 [&::-webkit-details-marker]:hidden">
        <ChevronRight
          size={16}
          aria-hidden="true"
          className="mt-0.5 shrink-0 text-fg-subtle transition-transform group-open:rotate-90"
        />
        <span className="min-w-0 flex-1">
          <span className="flex flex-wrap items-center gap-2">
            <span className="text-sm font-medium text-fg">
              {t(`diagnostics.issues.kind.${group.textKey}`)}
            </span>
            <Tag tone={isSevereKind(group.kind) ? "warn" : "neutral"}>
              {t("diagnostics.issues.count", { n: group.issues.length })}
            </Tag>
          </span>
          <span className="mt-0.5 block text-xs text-fg-muted">
            {t(`diagnostics.issues.explain.${group.textKey}`)}
          </span>
        </span>
      </summary>
      <ul className="space-y-2 px-5 pb-4 pl-12">
        {shown.map((issue, i) => (
          <li key={i} className="text-xs">
            <span className="qvn-mono break-all text-fg">{visibleText(issue.path)}</span>
            {issue.line !== null && issue.line > 0 && (
              <span className="ml-2 text-fg-subtle">
                {t("diagnostics.issues.line", { n: formatNumber(issue.line, lang) })}
              </span>
            )}
            <p className="mt-0.5 whitespace-pre-wrap text-fg-muted">{visibleText(issue.message)}</p>
          </li>
        ))}
        {more > 0 && (
          <li className="text-xs text-fg-subtle">
            {t("diagnostics.issues.more", { n: formatNumber(more, lang) })}
          </li>
        )}
      </ul>
    </details>
  );
}
