// The reused credentials: secrets seen in more than one session, project or agent.
import { Card, CodeValue, joinClasses, SeverityBadge, visibleText } from "../../../components";
import { useChartText } from "../../../shared/pageStates";
import type { ExposureNode } from "../model";

const LISTED = 12;

export interface ReusedCardProps {
  reused: readonly ExposureNode[];
  selected: string | null;
  onSelect: (id: string) => void;
}

export function ReusedCard({ reused, selected, onSelect }: ReusedCardProps) {
  const { t, n } = useChartText();
  return (
    <Card title={t("exposureMap.reuse.title")} subtitle={t("exposureMap.reuse.subtitle")}>
      {reused.length === 0 ? (
        <p className="py-4 text-center text-sm text-fg-muted">{t("exposureMap.reuse.none")}</p>
      ) : (
        <ul className="-mx-2 grid gap-1 lg:grid-cols-2">
          {reused.slice(0, LISTED).map((node) => {
            const secret = node.secret;
            if (!secret) return null;
            const pressed = node.id === selected;
            return (
              <li key={node.id}>
                <button
                  type="button"
                  aria-pressed={pressed}
                  onClick={() => {
                    onSelect(node.id);
                  }}
                  className={joinClasses(
                    "flex w-full items-center gap-3 rounded-lg border px-2 py-2 text-left transition-colors",
                    pressed
                      ? "border-accent bg-accent-soft"
                      : "border-transparent hover:bg-surface-2",
                  )}
                >
                  <SeverityBadge severity={node.level} compact />
                  <span className="min-w-0 flex-1">
                    <span className="flex min-w-0 items-center gap-2">
                      <span className="truncate text-sm font-medium text-fg">
                        {visibleText(secret.ruleName)}
                      </span>
                      <CodeValue
                        value={secret.masked}
                        className="max-w-[45%] truncate whitespace-nowrap"
                      />
                    </span>
                    <span className="mt-0.5 block truncate text-xs text-fg-muted">
                      {t("exposureMap.reuse.detail", {
                        sessions: secret.sessions,
                        projects: secret.projects,
                        agents: secret.agents,
                      })}
                    </span>
                  </span>
                  <span className="text-xs font-semibold text-fg tabular-nums">
                    ×{n(node.occurrences)}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
