// Projects and Sessions: where findings cluster, by working directory or by agent session. A row
// opens the Findings page filtered to it.
import { FolderGit2, MessagesSquare, Search } from "lucide-react";
import { useMemo, useState } from "react";
import { sanitizeText } from "../../charts/text";
import {
  RelativeTime,
  Callout,
  Card,
  CodeValue,
  EmptyState,
  PageHeader,
  RiskMeter,
  SegmentedControl,
  SeverityBadge,
  Skeleton,
} from "../../components";
import { formatDateTime, formatNumber } from "../../i18n/format";
import { useLang, useTranslate } from "../../i18n/hooks";
import { appStore, useAppStore, type FindingsLink } from "../../store/store";
import {
  nextSort,
  projectLink,
  projectsView,
  searchProjects,
  searchSessions,
  sessionLink,
  shortSessionId,
  sortProjects,
  sortSessions,
  type ProjectColumn,
  type ProjectRow,
  type SessionColumn,
  type SessionRow,
} from "./model";
import { SortTable, type Column } from "./parts/SortTable";

type View = "projects" | "sessions";

function useColumns() {
  const t = useTranslate();
  const lang = useLang();
  const noProject = <span className="text-fg-muted italic">{t("projects.noProject")}</span>;
  const agentLabel = (agent: string) => t(`agent.${agent as "codex"}`);
  const time = (text: string | null) => (text ? formatDateTime(text, lang) : "—");

  const projects: Column<ProjectRow, ProjectColumn>[] = [
    {
      id: "project",
      label: t("projects.col.project"),
      cell: (r) =>
        r.project === "" ? (
          noProject
        ) : (
          <span title={sanitizeText(r.project)}>
            <span className="font-semibold text-fg">{sanitizeText(r.name)}</span>{" "}
            <span className="qvn-mono text-xs text-fg-subtle">{sanitizeText(r.project)}</span>
          </span>
        ),
    },
    {
      id: "agents",
      label: t("projects.col.agents"),
      width: 190,
      cell: (r) => r.agents.map(agentLabel).join(", "),
    },
    {
      id: "findings",
      label: t("projects.col.findings"),
      width: 110,
      right: true,
      cell: (r) => formatNumber(r.findings, lang),
    },
    {
      id: "unique",
      label: t("projects.col.unique"),
      width: 140,
      right: true,
      cell: (r) => formatNumber(r.unique, lang),
    },
    {
      id: "highest",
      label: t("projects.col.highest"),
      width: 160,
      cell: (r) => <SeverityBadge severity={r.highest} />,
    },
    {
      id: "lastSeen",
      label: t("projects.col.lastSeen"),
      width: 180,
      cell: (r) =>
        r.lastSeen ? (
          <span title={formatDateTime(r.lastSeen, lang)}>
            <RelativeTime time={r.lastSeen} lang={lang} />
          </span>
        ) : (
          "—"
        ),
    },
  ];

  const sessions: Column<SessionRow, SessionColumn>[] = [
    {
      id: "session",
      label: t("projects.col.session"),
      width: 170,
      cell: (r) => (
        <span title={sanitizeText(r.sessionId)}>
          <CodeValue value={sanitizeText(shortSessionId(r.sessionId))} />
        </span>
      ),
    },
    {
      id: "agent",
      label: t("projects.col.agent"),
      width: 140,
      cell: (r) => agentLabel(r.agent),
    },
    {
      id: "project",
      label: t("projects.col.project"),
      cell: (r) =>
        r.project ? (
          <span title={sanitizeText(r.project)}>{sanitizeText(r.projectName)}</span>
        ) : (
          noProject
        ),
    },
    {
      id: "findings",
      label: t("projects.col.findings"),
      width: 110,
      right: true,
      cell: (r) => formatNumber(r.findings, lang),
    },
    {
      id: "risk",
      label: t("projects.col.highestRisk"),
      width: 150,
      cell: (r) => <RiskMeter score={r.highestRisk} level={r.level} />,
    },
    { id: "first", label: t("projects.col.first"), width: 160, cell: (r) => time(r.first) },
    { id: "last", label: t("projects.col.last"), width: 160, cell: (r) => time(r.last) },
  ];
  return { projects, sessions };
}

function ProjectsView({ view }: { view: View }) {
  const t = useTranslate();
  const lang = useLang();
  const snapshot = useAppStore((s) => s.snapshot);
  const [query, setQuery] = useState("");
  const columns = useColumns();
  const data = useMemo(() => (snapshot ? projectsView(snapshot) : null), [snapshot]);
  const sessions = view === "sessions";

  const header = (
    <PageHeader
      icon={sessions ? MessagesSquare : FolderGit2}
      title={t(sessions ? "projects.sessionsTitle" : "projects.title")}
      subtitle={t(sessions ? "projects.sessionsSubtitle" : "projects.subtitle")}
      actions={
        <SegmentedControl<View>
          label={t("projects.tabs.label")}
          value={view}
          onChange={(next) => {
            appStore.getState().navigate(next);
          }}
          options={[
            {
              value: "projects",
              label: `${t("projects.tabs.projects")} · ${formatNumber(data?.projects.length ?? 0, lang)}`,
            },
            {
              value: "sessions",
              label: `${t("projects.tabs.sessions")} · ${formatNumber(data?.sessions.length ?? 0, lang)}`,
            },
          ]}
        />
      }
    />
  );

  if (!data) {
    return (
      <div>
        {header}
        <div className="space-y-4" role="status" aria-label={t("misc.loading")}>
          <Skeleton className="h-12 rounded-xl" />
          <Skeleton className="h-80 rounded-xl" />
        </div>
      </div>
    );
  }

  const total = sessions ? data.sessions.length : data.projects.length;
  const foundSessions = sessions ? searchSessions(data.sessions, query) : [];
  const foundProjects = sessions ? [] : searchProjects(data.projects, query);
  const shown = sessions ? foundSessions.length : foundProjects.length;
  const goFindings = (link: FindingsLink) => {
    appStore.getState().goFindings(link.filter, link.view);
  };

  let body;
  if (total === 0) {
    body = (
      <Card>
        <EmptyState
          icon={sessions ? MessagesSquare : FolderGit2}
          title={t("projects.emptyTitle")}
          body={t(sessions ? "projects.emptySessions" : "projects.emptyProjects")}
        />
      </Card>
    );
  } else if (shown === 0) {
    body = (
      <Card>
        <EmptyState
          icon={Search}
          title={t("projects.noMatchTitle")}
          body={t("projects.noMatchBody")}
        />
      </Card>
    );
  } else if (sessions) {
    body = (
      <SortTable<SessionRow, SessionColumn>
        caption={t("projects.sessionsTitle")}
        columns={columns.sessions}
        rows={foundSessions}
        initialSort={{ column: "risk", dir: "desc" }}
        sortRows={sortSessions}
        nextSort={nextSort}
        rowKey={(r) => r.key}
        rowLabel={(r) =>
          t("projects.openSession", { id: sanitizeText(shortSessionId(r.sessionId)) })
        }
        onOpen={(r) => () => {
          goFindings(sessionLink(r));
        }}
      />
    );
  } else {
    body = (
      <SortTable<ProjectRow, ProjectColumn>
        caption={t("projects.title")}
        columns={columns.projects}
        rows={foundProjects}
        initialSort={{ column: "findings", dir: "desc" }}
        sortRows={sortProjects}
        nextSort={nextSort}
        rowKey={(r) => r.project}
        rowLabel={(r) =>
          t("projects.openProject", {
            name: r.project === "" ? t("projects.noProject") : sanitizeText(r.name),
          })
        }
        onOpen={(r) => {
          const link = projectLink(r);
          return link === null
            ? null
            : () => {
                goFindings(link);
              };
        }}
      />
    );
  }

  return (
    <div className="space-y-4">
      {header}
      <Callout tone="warn">{t("projects.confidentialNote")}</Callout>
      {total > 0 && (
        <div className="flex flex-wrap items-center gap-3">
          <label className="relative w-[320px] max-w-full">
            <span className="sr-only">
              {t(sessions ? "projects.searchSessions" : "projects.searchProjects")}
            </span>
            <Search
              size={14}
              aria-hidden="true"
              className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-fg-subtle"
            />
            <input
              type="search"
              value={query}
              placeholder={t(sessions ? "projects.searchSessions" : "projects.searchProjects")}
              onChange={(e) => {
                setQuery(e.target.value);
              }}
              className="h-9 w-full rounded-lg border border-line bg-surface-2 pr-3 pl-8 text-sm text-fg outline-none focus:border-accent"
            />
          </label>
          <span className="text-xs text-fg-muted tabular-nums">
            {t("projects.count", {
              shown: formatNumber(shown, lang),
              total: formatNumber(total, lang),
            })}
          </span>
          <span className="text-xs text-fg-subtle">{t("projects.rowHint")}</span>
        </div>
      )}
      {body}
    </div>
  );
}

export default function ProjectsPage() {
  const route = useAppStore((s) => s.route);
  const view: View = route === "sessions" ? "sessions" : "projects";
  return <ProjectsView key={view} view={view} />;
}
