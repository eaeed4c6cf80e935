// The agents card: findings per AI agent beside what discovery reports of its history on disk.
import { Card, Skeleton, Tag, type TagTone } from "../../../components";
import { formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { SourceRoot } from "../../../ipc/types";
import { useChartText } from "../../../shared/pageStates";
import type { FindingsLink } from "../../../store/store";
import { agentLink, type AgentRow } from "../model";
import { ScopeTag } from "./ScopeTag";

const STATUS_TONES: Record<SourceRoot["status"], TagTone> = {
  supported: "success",
  unreadable: "warn",
  not_found: "neutral",
};

export interface AgentsCardProps {
  rows: readonly AgentRow[];
  /** Discovery has not answered yet. */
  pending: boolean;
  onFilter: (link: FindingsLink) => void;
}

export function AgentsCard({ rows, pending, onFilter }: AgentsCardProps) {
  const t = useTranslate();
  const lang = useLang();
  const { label } = useChartText();
  const most = Math.max(1, ...rows.map((r) => r.findings));
  const line = (root: SourceRoot | null) => {
    if (root === null) return t("overview.agents.findingsOnly");
    if (!root.exists) return t("overview.agents.noData");
    return t("overview.agents.coverage", {
      files: root.files,
      sessions: root.sessions,
    });
  };
  let body;
  if (pending && rows.length === 0) {
    body = (
      <div className="space-y-3" role="status" aria-label={t("misc.loading")}>
        <Skeleton className="h-12 w-full" />
        <Skeleton className="h-12 w-full" />
      </div>
    );
  } else if (rows.length === 0) {
    body = <p className="py-6 text-center text-sm text-fg-muted">{t("overview.agents.empty")}</p>;
  } else {
    body = (
      <ul className="-mx-2 space-y-1">
        {rows.map((row) => (
          <li key={row.agent}>
            <button
              type="button"
              disabled={row.findings === 0}
              onClick={() => {
                const link = agentLink(row.agent);
                if (link !== null) onFilter(link);
              }}
              className="w-full rounded-lg px-2 py-2 text-left transition-colors hover:bg-surface-2 disabled:cursor-default disabled:hover:bg-transparent"
            >
              <span className="flex items-center gap-2">
                <span className="truncate text-sm font-medium text-fg">
                  {label("agent", row.agent)}
                </span>
                {row.root && (
                  <Tag tone={STATUS_TONES[row.root.status]}>
                    {t(`overview.agents.${row.root.status}`)}
                  </Tag>
                )}
                <span className="ml-auto text-sm font-semibold text-fg tabular-nums">
                  {formatNumber(row.findings, lang)}
                </span>
              </span>
              <span className="mt-1.5 block h-1.5 overflow-hidden rounded-full bg-surface-3">
                <span
                  className="block h-full rounded-full bg-accent"
                  style={{ width: `${(row.findings / most) * 100}%` }}
                />
              </span>
              <span className="mt-1 block text-xs text-fg-muted">{line(row.root)}</span>
            </button>
          </li>
        ))}
      </ul>
    );
  }
  return (
    <Card
      title={t("overview.agents.title")}
      subtitle={t("overview.agents.subtitle")}
      actions={<ScopeTag />}
    >
      {body}
    </Card>
  );
}
