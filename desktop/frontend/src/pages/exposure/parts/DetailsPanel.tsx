// The details of the selected node: what it is, its figures, its shortcuts and its neighbours.
import { Filter, SquareArrowOutUpRight, X } from "lucide-react";
import type { ReactNode } from "react";
import {
  Button,
  Callout,
  CodeValue,
  IconButton,
  RiskMeter,
  SeverityBadge,
  visibleText,
} from "../../../components";
import { sanitizeText } from "../../../charts/text";
import type { Finding } from "../../../ipc/types";
import { formatDate } from "../../../i18n/format";
import { useChartText } from "../../../shared/pageStates";
import type { FindingsLink } from "../../../store/store";
import { displayName } from "../graphOption";
import {
  findingsLinkOf,
  linkedGroups,
  linkedOccurrences,
  type ExposureGraph,
  type ExposureNode,
  type ExposureOptions,
  type ReuseCounts,
} from "../model";
import { KIND_ICONS } from "./NodeIcon";

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1 text-sm">
      <dt className="text-fg-muted">{label}</dt>
      <dd className="text-right font-medium text-fg tabular-nums">{children}</dd>
    </div>
  );
}

export interface DetailsPanelProps {
  graph: ExposureGraph;
  /** The findings the graph was built from, and the map's filters. */
  findings: readonly Finding[];
  options: ExposureOptions;
  node: ExposureNode | null;
  reuse: ReuseCounts;
  onSelect: (id: string | null) => void;
  onOpenFinding: (id: string) => void;
  onFilter: (link: FindingsLink) => void;
}

export function DetailsPanel({
  graph,
  findings,
  options,
  node,
  reuse,
  onSelect,
  onOpenFinding,
  onFilter,
}: DetailsPanelProps) {
  const { t, n, lang, label } = useChartText();
  const name = (x: ExposureNode) => displayName(x, lang);
  let body: ReactNode;
  if (node === null) {
    body = (
      <div>
        <p className="text-sm font-semibold text-fg">{t("exposureMap.detail.emptyTitle")}</p>
        <p className="mt-1 text-sm text-fg-muted">{t("exposureMap.detail.emptyBody")}</p>
        <dl className="mt-4">
          <Row label={t("exposureMap.reuse.sessions")}>{n(reuse.sessions)}</Row>
          <Row label={t("exposureMap.reuse.projects")}>{n(reuse.projects)}</Row>
          <Row label={t("exposureMap.reuse.agents")}>{n(reuse.agents)}</Row>
        </dl>
        <p className="mt-3 text-xs text-fg-subtle">{t("exposureMap.reuse.explain")}</p>
      </div>
    );
  } else {
    const Icon = KIND_ICONS[node.kind];
    const secret = node.secret;
    const link = findingsLinkOf(node, options);
    body = (
      <div>
        <div className="flex items-start justify-between gap-2">
          <div className="min-w-0">
            <p className="flex items-center gap-1.5 text-xs font-medium tracking-wide text-fg-subtle uppercase">
              <Icon size={13} aria-hidden="true" />
              {t(`exposureMap.kind.${node.kind}`)}
            </p>
            <h3 className="mt-1 text-base font-semibold break-words text-fg">
              {secret ? visibleText(secret.ruleName) : visibleText(name(node))}
            </h3>
          </div>
          <IconButton
            icon={X}
            label={t("exposureMap.detail.clear")}
            onClick={() => {
              onSelect(null);
            }}
          />
        </div>
        {secret && <CodeValue value={secret.masked} className="mt-2 inline-block" />}
        {node.kind === "project" && node.placeholder === undefined && (
          <p className="mt-2 text-xs break-all text-fg-muted">
            {visibleText(sanitizeText(node.raw))}
          </p>
        )}
        {node.kind === "session" && (
          <p className="qvn-mono mt-2 text-xs break-all text-fg-muted">
            {visibleText(sanitizeText(node.raw))}
          </p>
        )}
        {secret?.reused && (
          <Callout tone="warn" className="mt-3">
            {t("exposureMap.reuse.detail", {
              sessions: secret.sessions,
              projects: secret.projects,
              agents: secret.agents,
            })}
          </Callout>
        )}
        <dl className="mt-3 divide-y divide-line">
          <Row label={t("exposureMap.detail.riskLevel")}>
            <span className="inline-flex items-center gap-2">
              <SeverityBadge severity={node.level} />
              <RiskMeter score={node.score} level={node.level} />
            </span>
          </Row>
          <Row label={t("exposureMap.detail.occurrences")}>{n(node.occurrences)}</Row>
          {secret && (
            <>
              <Row label={t("exposureMap.detail.sessions")}>{n(secret.sessions)}</Row>
              <Row label={t("exposureMap.detail.projects")}>{n(secret.projects)}</Row>
              <Row label={t("exposureMap.detail.agents")}>{n(secret.agents)}</Row>
              <Row label={t("exposureMap.detail.firstSeen")}>{formatDate(secret.first, lang)}</Row>
              <Row label={t("exposureMap.detail.lastSeen")}>{formatDate(secret.last, lang)}</Row>
            </>
          )}
          {node.kind === "agent" && (
            <Row label={t("exposureMap.kind.agent")}>{label("agent", node.raw)}</Row>
          )}
        </dl>
        {(secret || link) && (
          <div className="mt-3 flex flex-wrap gap-2">
            {secret && (
              <Button
                size="sm"
                variant="primary"
                icon={SquareArrowOutUpRight}
                onClick={() => {
                  onOpenFinding(secret.findingId);
                }}
              >
                {t("exposureMap.detail.openFinding")}
              </Button>
            )}
            {link && (
              <Button
                size="sm"
                icon={Filter}
                onClick={() => {
                  onFilter(link);
                }}
              >
                {t("exposureMap.detail.filterFindings", {
                  n: linkedOccurrences(findings, link),
                })}
              </Button>
            )}
          </div>
        )}
        {node.placeholder && (
          <p className="mt-3 text-xs text-fg-subtle">
            {t(
              node.placeholder === "none"
                ? "exposureMap.node.noProjectHint"
                : "exposureMap.node.otherProjectsHint",
            )}
          </p>
        )}
        <h4 className="mt-4 text-xs font-semibold tracking-wide text-fg-subtle uppercase">
          {t("exposureMap.detail.linked")}
        </h4>
        {linkedGroups(graph, node.id).map((group) => (
          <div key={group.kind} className="mt-2">
            <p className="text-xs text-fg-muted">{t(`exposureMap.kind.${group.kind}`)}</p>
            <ul className="mt-1 space-y-0.5">
              {group.nodes.map((linked) => (
                <li key={linked.id}>
                  <button
                    type="button"
                    onClick={() => {
                      onSelect(linked.id);
                    }}
                    className="flex w-full items-center gap-2 rounded-md px-1.5 py-1 text-left text-xs hover:bg-surface-2"
                  >
                    <SeverityBadge severity={linked.level} compact />
                    <span className="min-w-0 flex-1 truncate text-fg">
                      {visibleText(name(linked))}
                    </span>
                    <span className="text-fg-muted tabular-nums">×{n(linked.occurrences)}</span>
                  </button>
                </li>
              ))}
            </ul>
            {group.more > 0 && (
              <p className="mt-0.5 px-1.5 text-xs text-fg-subtle">
                {t("exposureMap.detail.more", { n: n(group.more) })}
              </p>
            )}
          </div>
        ))}
      </div>
    );
  }
  return (
    <aside
      className="qvn-card max-h-[650px] overflow-y-auto p-4"
      aria-label={t("exposureMap.detail.aria")}
      aria-live="polite"
    >
      {body}
    </aside>
  );
}
