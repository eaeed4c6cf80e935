// Rows of secrets: the top risks and the repeated exposures. Each row opens the secret's top
// occurrence in the details drawer.
import type { ReactNode } from "react";
import { Button, Card, CodeValue, RiskMeter, SeverityBadge } from "../../../components";
import { sanitizeText } from "../../../charts/text";
import { formatNumber } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { useChartText } from "../../../shared/pageStates";
import type { SecretGroup } from "../../../shared/findings";
import { ScopeTag } from "./ScopeTag";

function SecretRow({
  group,
  onOpen,
  end,
}: {
  group: SecretGroup;
  onOpen: (id: string) => void;
  end: ReactNode;
}) {
  const t = useTranslate();
  const { label } = useChartText();
  const { top } = group;
  const facts = [
    label("origin", top.origin),
    t("overview.risks.occurrences", { n: group.occurrences.length }),
  ];
  if (group.sessions.size > 1) {
    facts.push(t("overview.risks.sessions", { n: group.sessions.size }));
  }
  if (group.projects.size > 1) {
    facts.push(t("overview.risks.projects", { n: group.projects.size }));
  }
  return (
    <li>
      <button
        type="button"
        onClick={() => {
          onOpen(top.id);
        }}
        className="flex w-full items-center gap-3 rounded-lg px-2 py-2 text-left transition-colors hover:bg-surface-2"
      >
        <SeverityBadge severity={top.risk.level} compact />
        <span className="min-w-0 flex-1">
          <span className="flex min-w-0 items-center gap-2">
            <span className="truncate text-sm font-medium text-fg">
              {sanitizeText(top.rule_name)}
            </span>
            <CodeValue
              value={sanitizeText(top.masked)}
              className="max-w-[40%] truncate !break-normal whitespace-nowrap"
            />
          </span>
          <span className="mt-0.5 block truncate text-xs text-fg-muted">{facts.join(" · ")}</span>
        </span>
        {end}
      </button>
    </li>
  );
}

export interface TopRisksProps {
  groups: readonly SecretGroup[];
  onOpen: (id: string) => void;
  onAll: () => void;
}

export function TopRisks({ groups, onOpen, onAll }: TopRisksProps) {
  const t = useTranslate();
  return (
    <Card
      title={t("overview.risks.title")}
      subtitle={t("overview.risks.subtitle")}
      actions={
        <>
          <ScopeTag />
          <Button size="sm" variant="ghost" onClick={onAll}>
            {t("overview.risks.all")}
          </Button>
        </>
      }
    >
      {groups.length === 0 ? (
        <p className="py-6 text-center text-sm text-fg-muted">{t("overview.risks.empty")}</p>
      ) : (
        <ul className="-mx-2">
          {groups.map((g) => (
            <SecretRow
              key={g.fingerprint}
              group={g}
              onOpen={onOpen}
              end={<RiskMeter score={g.top.risk.score} level={g.top.risk.level} />}
            />
          ))}
        </ul>
      )}
    </Card>
  );
}

export function RepeatedExposures({
  groups,
  onOpen,
}: {
  groups: readonly SecretGroup[];
  onOpen: (id: string) => void;
}) {
  const t = useTranslate();
  const lang = useLang();
  const most = groups[0]?.occurrences.length ?? 1;
  return (
    <Card
      title={t("overview.repeated.title")}
      subtitle={t("overview.repeated.subtitle")}
      actions={<ScopeTag />}
    >
      {groups.length === 0 ? (
        <p className="py-6 text-center text-sm text-fg-muted">{t("overview.repeated.empty")}</p>
      ) : (
        <ul className="-mx-2">
          {groups.map((g) => (
            <SecretRow
              key={g.fingerprint}
              group={g}
              onOpen={onOpen}
              end={
                <span className="flex w-28 shrink-0 items-center gap-2">
                  <span className="block h-1.5 flex-1 overflow-hidden rounded-full bg-surface-3">
                    <span
                      className="block h-full rounded-full bg-accent"
                      style={{ width: `${Math.max(4, (g.occurrences.length / most) * 100)}%` }}
                    />
                  </span>
                  <span className="text-xs font-semibold text-fg tabular-nums">
                    ×{formatNumber(g.occurrences.length, lang)}
                  </span>
                </span>
              }
            />
          ))}
        </ul>
      )}
    </Card>
  );
}
