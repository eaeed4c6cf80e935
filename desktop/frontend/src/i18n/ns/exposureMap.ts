// Texts of the Exposure Map page, English and Dutch: the namespace `exposureMap`.
import type { Texts } from "../texts";

export const en = {
  title: "Exposure Map",
  subtitle: "How credentials travel between AI agents, projects and sessions",
  noScan: {
    title: "Nothing to map yet",
    body: "Run a full scan to see how secrets spread over your AI agents, projects and sessions.",
    action: "Start Full Scan",
  },
  clean: {
    title: "No findings to map",
    body: "The current results contain no findings, so there are no relations to show.",
  },
  empty: {
    title: "No nodes match these filters",
    body: "Widen the period or clear the filters to see the map again.",
  },
  stat: {
    secrets: "Unique secrets",
    secretsHint: "{n, plural, one {# occurrence} other {# occurrences}} in this view",
    multiSession: "In multiple sessions",
    multiSessionHint: "Secrets seen in more than one session",
    multiProject: "In multiple projects",
    multiProjectHint: "Secrets seen in more than one project",
    multiAgent: "In multiple agents",
    multiAgentHint: "Secrets seen by more than one AI agent",
  },
  filter: {
    risk: "Risk level",
    agent: "AI agent",
    allAgents: "All agents",
    project: "Project",
    allProjects: "All projects",
    period: "Period",
    allTime: "All",
    days: "{n} d",
    year: "1 y",
    reusedOnly: "Only reused credentials",
  },
  cap: {
    secrets:
      "Showing the {shown} highest-risk secrets of {total}. Use the filters to focus on a part of the map.",
    sessions:
      "Showing the {shown} most connected sessions of {total}. Secrets from other sessions are linked directly to their project.",
  },
  graph: {
    aria: "Exposure map: {secrets, plural, one {# secret} other {# secrets}}, {sessions, plural, one {# session} other {# sessions}} and {projects, plural, one {# project} other {# projects}}",
    reset: "Reset view",
    hint: "Scroll to zoom · drag to pan · select a node for details",
  },
  kind: {
    agent: "AI agent",
    project: "Project",
    session: "Session",
    secret: "Secret",
  },
  legend: {
    reused: "Reused credential (bright ring)",
    encoding: "Color and outline = risk level · size = occurrences",
  },
  node: {
    noProject: "No project",
    noProjectHint: "Findings that are not linked to a project.",
    otherProjects: "Other projects",
    otherProjectsHint: "Projects with fewer findings are combined here to keep the map readable.",
  },
  detail: {
    aria: "Details of the selected node",
    emptyTitle: "Select a node",
    emptyBody: "Click an agent, project, session or secret in the map to see how it is connected.",
    clear: "Clear selection",
    riskLevel: "Risk level",
    occurrences: "Occurrences",
    agents: "AI agents",
    projects: "Projects",
    sessions: "Sessions",
    secrets: "Secrets",
    firstSeen: "First seen in a session",
    lastSeen: "Last seen in a session",
    linked: "Linked nodes",
    more: "and {n} more",
    openFinding: "Open finding",
    filterFindings:
      "Show {n, plural, one {its # occurrence} other {all # occurrences}} in Findings",
  },
  reuse: {
    title: "Reused credentials",
    subtitle: "The same credential in more than one session, project or agent",
    none: "No credential in this view appears in more than one session, project or agent.",
    sessions: "Secrets in multiple sessions",
    projects: "Secrets in multiple projects",
    agents: "Secrets in multiple agents",
    explain:
      "A credential that shows up in several places has spread further and is harder to contain. Rotate these first.",
    detail:
      "Seen in {sessions, plural, one {# session} other {# sessions}}, {projects, plural, one {# project} other {# projects}} and {agents, plural, one {# agent} other {# agents}}",
    flag: "Reused: seen in more than one session, project or agent",
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Blootstellingskaart",
  subtitle: "Hoe inloggegevens zich verspreiden over AI-agents, projecten en sessies",
  noScan: {
    title: "Nog niets om in kaart te brengen",
    body: "Voer een volledige scan uit om te zien hoe geheimen zich verspreiden over je AI-agents, projecten en sessies.",
    action: "Volledige scan starten",
  },
  clean: {
    title: "Geen bevindingen om in kaart te brengen",
    body: "De huidige resultaten bevatten geen bevindingen, dus er zijn geen verbanden om te tonen.",
  },
  empty: {
    title: "Geen knooppunten voldoen aan deze filters",
    body: "Verruim de periode of wis de filters om de kaart weer te zien.",
  },
  stat: {
    secrets: "Unieke geheimen",
    secretsHint: "{n, plural, one {# vindplaats} other {# vindplaatsen}} in deze weergave",
    multiSession: "In meerdere sessies",
    multiSessionHint: "Geheimen die in meer dan één sessie voorkomen",
    multiProject: "In meerdere projecten",
    multiProjectHint: "Geheimen die in meer dan één project voorkomen",
    multiAgent: "In meerdere agents",
    multiAgentHint: "Geheimen die door meer dan één AI-agent zijn gezien",
  },
  filter: {
    risk: "Risiconiveau",
    agent: "AI-agent",
    allAgents: "Alle agents",
    project: "Project",
    allProjects: "Alle projecten",
    period: "Periode",
    allTime: "Alles",
    days: "{n} d",
    year: "1 j",
    reusedOnly: "Alleen hergebruikte inloggegevens",
  },
  cap: {
    secrets:
      "De {shown} geheimen met het hoogste risico van {total} worden getoond. Gebruik de filters om op een deel van de kaart in te zoomen.",
    sessions:
      "De {shown} meest verbonden sessies van {total} worden getoond. Geheimen uit andere sessies zijn direct aan hun project gekoppeld.",
  },
  graph: {
    aria: "Blootstellingskaart: {secrets, plural, one {# geheim} other {# geheimen}}, {sessions, plural, one {# sessie} other {# sessies}} en {projects, plural, one {# project} other {# projecten}}",
    reset: "Weergave herstellen",
    hint: "Scrollen om te zoomen · slepen om te verschuiven · kies een knooppunt voor details",
  },
  kind: {
    agent: "AI-agent",
    project: "Project",
    session: "Sessie",
    secret: "Geheim",
  },
  legend: {
    reused: "Hergebruikte inloggegevens (heldere rand)",
    encoding: "Kleur en rand = risiconiveau · grootte = vindplaatsen",
  },
  node: {
    noProject: "Geen project",
    noProjectHint: "Bevindingen die niet aan een project gekoppeld zijn.",
    otherProjects: "Overige projecten",
    otherProjectsHint:
      "Projecten met minder bevindingen zijn hier samengevoegd om de kaart leesbaar te houden.",
  },
  detail: {
    aria: "Details van het gekozen knooppunt",
    emptyTitle: "Kies een knooppunt",
    emptyBody:
      "Klik op een agent, project, sessie of geheim in de kaart om te zien hoe het verbonden is.",
    clear: "Selectie wissen",
    riskLevel: "Risiconiveau",
    occurrences: "Vindplaatsen",
    agents: "AI-agents",
    projects: "Projecten",
    sessions: "Sessies",
    secrets: "Geheimen",
    firstSeen: "Eerst gezien in een sessie",
    lastSeen: "Laatst gezien in een sessie",
    linked: "Gekoppelde knooppunten",
    more: "en nog {n}",
    openFinding: "Bevinding openen",
    filterFindings:
      "{n, plural, one {Het # voorkomen} other {Alle # voorkomens}} tonen in Bevindingen",
  },
  reuse: {
    title: "Hergebruikte inloggegevens",
    subtitle: "Dezelfde inloggegevens in meer dan één sessie, project of agent",
    none: "Geen inloggegevens in deze weergave komen in meer dan één sessie, project of agent voor.",
    sessions: "Geheimen in meerdere sessies",
    projects: "Geheimen in meerdere projecten",
    agents: "Geheimen in meerdere agents",
    explain:
      "Inloggegevens die op meerdere plekken opduiken, zijn verder verspreid en lastiger in te dammen. Roteer deze eerst.",
    detail:
      "Gezien in {sessions, plural, one {# sessie} other {# sessies}}, {projects, plural, one {# project} other {# projecten}} en {agents, plural, one {# agent} other {# agents}}",
    flag: "Hergebruikt: gezien in meer dan één sessie, project of agent",
  },
};
