// Texts of the AI Sources page and scan setup (also the first-run setup's source steps), English and Dutch: the namespace `sources`.
import type { Texts } from "../texts";

export const en = {
  title: "AI Sources",
  subtitle:
    "Where AI coding agents keep their history on this computer, and exactly what Quorvane is allowed to read.",
  metadataOnly:
    "Discovery reads file metadata only: names, sizes and dates. No file is opened until you start a scan.",
  credentialStores:
    "The agents' own credential stores (.credentials.json, auth.json) are never read. Not during discovery, not during any scan.",
  rediscover: "Rediscover",
  discoverFailed: "Discovery failed: {error}",
  status: {
    supported: "Detected",
    not_found: "Not found",
    unreadable: "Unreadable",
  },
  origin: {
    default: "Default location",
    env: "Set by the {name} environment variable",
    demo: "Demo data (synthetic)",
  },
  field: {
    root: "Root folder",
    origin: "Location source",
    files: "Files",
    sessions: "Sessions",
    size: "Total size",
    lastChange: "Last change",
    format: "Format",
    readability: "Readability",
  },
  format: {
    jsonl: "JSON Lines (jsonl)",
    zstd: "JSON Lines, older files zstd-compressed (jsonl + zstd)",
  },
  readability: {
    ok: "All existing areas are readable",
    partial: "{n, plural, one {# area cannot} other {# areas cannot}} be read",
    none: "The folder cannot be read with the current permissions",
    missing: "Nothing to read",
  },
  includeAgent: "Include {agent} in scans",
  agentExcluded: "Excluded from scans",
  notFoundBody:
    "No history folder for this agent was found at the location above. Nothing will be scanned for it.",
  unreadableBody:
    "The folder exists but cannot be listed. Check its permissions; Quorvane never changes them for you.",
  areas: {
    title: "Areas",
    caption: "Areas of {agent} and whether they are included in a scan",
    scan: "Scan",
    area: "Area",
    kind: "Inclusion",
    files: "Files",
    sessions: "Sessions",
    size: "Size",
    lastChange: "Last change",
    state: "State",
    include: "Include {area}",
    present: "Readable",
    missing: "Not present",
    unreadable: "Unreadable",
    skippedLinks: "{n, plural, one {# link} other {# links}} skipped",
    compressed: "{n} compressed",
    deepNote: "Read in Deep Scan only",
    linksNote: "Symbolic links and junctions are never followed; they are counted and skipped.",
  },
  kind: {
    default: "Default",
    optin: "Opt-in",
    deep: "Deep only",
  },
  kindHint: {
    default: "Included unless you untick it.",
    optin: "Configuration that can hold tokens or account details. Only read when you tick it.",
    deep: "Binary state that is scanned as extracted text. Only read in a Deep Scan, and only when you tick it.",
  },
  area: {
    claude_projects: {
      label: "Session transcripts",
      description:
        "Conversation transcripts (JSONL) including subagents, spilled tool results and auto memory.",
    },
    claude_history: {
      label: "Prompt history",
      description:
        "Every prompt you typed, including pasted content. Not removed by cleanupPeriodDays.",
    },
    "claude_paste-cache": {
      label: "Paste cache",
      description: "Contents of large pastes.",
    },
    "claude_file-history": {
      label: "File history",
      description: "Snapshots of files before Claude edited them (may include .env copies).",
    },
    claude_shell: {
      label: "Shell snapshots",
      description: "Captured shell functions, aliases and exports.",
    },
    "claude_session-env": {
      label: "Session environment",
      description: "Per-session environment metadata.",
    },
    claude_plans: {
      label: "Plans",
      description: "Plan-mode documents.",
    },
    claude_tasks: {
      label: "Tasks & todos",
      description: "Task lists.",
    },
    claude_todos: {
      label: "Todos (legacy)",
      description: "Legacy todo lists.",
    },
    claude_debug: {
      label: "Debug logs",
      description: "Debug logs, which can contain request and tool data.",
    },
    claude_backups: {
      label: "Config backups",
      description:
        "Old copies of .claude.json (account info, MCP server configuration including env values).",
    },
    claude_settings: {
      label: "Settings",
      description: "User settings; may contain tokens in env entries.",
    },
    codex_sessions: {
      label: "Session rollouts",
      description: "Rollout files (JSONL, older ones zstd-compressed).",
    },
    codex_archived: {
      label: "Archived sessions",
      description: "Archived rollouts.",
    },
    codex_history: {
      label: "Prompt history",
      description: "Every prompt you typed.",
    },
    codex_logs: {
      label: "Logs",
      description: "TUI and CLI logs.",
    },
    codex_config: {
      label: "Configuration",
      description: "config.toml; MCP server env values can hold tokens.",
    },
    codex_sqlite: {
      label: "State databases",
      description: "SQLite state and log databases, scanned as extracted text.",
    },
  },
  scan: {
    title: "Scan your selection",
    subtitle: "Only the agents and areas ticked on this page are read. Your choice is remembered.",
    modeLabel: "Scan mode",
    start: {
      quick: "Start Quick scan",
      full: "Start Full scan",
      deep: "Start Deep scan",
      privacy: "Start Privacy scan",
    },
    running: "A scan is running…",
    nothing: "Tick at least one existing area to scan.",
    covers:
      "{areas, plural, one {# area} other {# areas}} across {agents, plural, one {# agent} other {# agents}} · {files, plural, one {# file} other {# files}} · {bytes}",
    deepExcluded: "Deep-only areas are ticked but will be skipped in this mode.",
  },
  mode: {
    quick:
      "Only files that are new or changed since the last scan. Fastest; ideal for a daily check.",
    full: "Every file in the selected areas, with all standard rules. The recommended baseline.",
    deep: "Full scan plus deep-only rules, encoded and binary content, and state databases. Slowest and most thorough.",
    privacy:
      "Only personal and confidential data rules: e-mail addresses, IBANs, national IDs, your own confidential terms.",
  },
  custom: {
    title: "Scan a folder or file…",
    body: "Point Quorvane at any transcript export or project folder. It is read with the same limits as agent history: read-only, links never followed.",
    folder: "Choose folder…",
    file: "Choose file…",
    started: "Scanning the chosen location in {mode} mode.",
    skipped: "Not everything in {path} was scanned:",
    readNothing: "No file was read from {path}.",
  },
  planned: {
    title: "Planned adapters",
    subtitle: "These agents are on the roadmap. They are not detected or scanned by this version.",
    badge: "Planned",
    workaround:
      "Until then you can scan an exported transcript or folder manually with “Scan a folder or file…”.",
  },
  empty: {
    title: "Not found",
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "AI-bronnen",
  subtitle:
    "Waar AI-codeeragents hun geschiedenis op deze computer bewaren, en precies wat Quorvane mag lezen.",
  metadataOnly:
    "Ontdekken leest alleen metagegevens: namen, groottes en datums. Er wordt geen bestand geopend totdat je een scan start.",
  credentialStores:
    "De eigen inloggegevens van de agents (.credentials.json, auth.json) worden nooit gelezen. Niet tijdens het ontdekken en niet tijdens een scan.",
  rediscover: "Opnieuw zoeken",
  discoverFailed: "Ontdekken mislukt: {error}",
  status: {
    supported: "Gevonden",
    not_found: "Niet gevonden",
    unreadable: "Niet leesbaar",
  },
  origin: {
    default: "Standaardlocatie",
    env: "Ingesteld met de omgevingsvariabele {name}",
    demo: "Demogegevens (synthetisch)",
  },
  field: {
    root: "Hoofdmap",
    origin: "Herkomst van de locatie",
    files: "Bestanden",
    sessions: "Sessies",
    size: "Totale grootte",
    lastChange: "Laatste wijziging",
    format: "Formaat",
    readability: "Leesbaarheid",
  },
  format: {
    jsonl: "JSON Lines (jsonl)",
    zstd: "JSON Lines, oudere bestanden met zstd gecomprimeerd (jsonl + zstd)",
  },
  readability: {
    ok: "Alle aanwezige onderdelen zijn leesbaar",
    partial: "{n, plural, one {# onderdeel} other {# onderdelen}} niet leesbaar",
    none: "De map is met de huidige rechten niet leesbaar",
    missing: "Niets te lezen",
  },
  includeAgent: "{agent} meenemen in scans",
  agentExcluded: "Uitgesloten van scans",
  notFoundBody:
    "Op de locatie hierboven is geen geschiedenismap van deze agent gevonden. Er wordt niets van gescand.",
  unreadableBody:
    "De map bestaat maar kan niet worden uitgelezen. Controleer de rechten; Quorvane verandert die nooit voor je.",
  areas: {
    title: "Onderdelen",
    caption: "Onderdelen van {agent} en of ze in een scan worden meegenomen",
    scan: "Scannen",
    area: "Onderdeel",
    kind: "Opname",
    files: "Bestanden",
    sessions: "Sessies",
    size: "Grootte",
    lastChange: "Laatste wijziging",
    state: "Staat",
    include: "{area} meenemen",
    present: "Leesbaar",
    missing: "Niet aanwezig",
    unreadable: "Niet leesbaar",
    skippedLinks: "{n, plural, one {# koppeling} other {# koppelingen}} overgeslagen",
    compressed: "{n} gecomprimeerd",
    deepNote: "Alleen gelezen bij een diepe scan",
    linksNote:
      "Symbolische koppelingen en junctions worden nooit gevolgd; ze worden geteld en overgeslagen.",
  },
  kind: {
    default: "Standaard",
    optin: "Op verzoek",
    deep: "Alleen diepe scan",
  },
  kindHint: {
    default: "Meegenomen tenzij je het uitvinkt.",
    optin:
      "Configuratie die tokens of accountgegevens kan bevatten. Alleen gelezen als je het aanvinkt.",
    deep: "Binaire toestand die als uitgelezen tekst wordt gescand. Alleen gelezen bij een diepe scan, en alleen als je het aanvinkt.",
  },
  area: {
    claude_projects: {
      label: "Sessietranscripten",
      description:
        "Gesprekstranscripten (JSONL) inclusief subagents, weggeschreven tooluitvoer en automatisch geheugen.",
    },
    claude_history: {
      label: "Promptgeschiedenis",
      description:
        "Elke prompt die je typte, inclusief geplakte inhoud. Wordt niet verwijderd door cleanupPeriodDays.",
    },
    "claude_paste-cache": {
      label: "Plakcache",
      description: "Inhoud van grote plakacties.",
    },
    "claude_file-history": {
      label: "Bestandsgeschiedenis",
      description:
        "Momentopnamen van bestanden voordat Claude ze bewerkte (kan kopieën van .env bevatten).",
    },
    claude_shell: {
      label: "Shell-momentopnamen",
      description: "Vastgelegde shellfuncties, aliassen en exports.",
    },
    "claude_session-env": {
      label: "Sessieomgeving",
      description: "Omgevingsgegevens per sessie.",
    },
    claude_plans: {
      label: "Plannen",
      description: "Documenten uit de planmodus.",
    },
    claude_tasks: {
      label: "Taken en to-do's",
      description: "Takenlijsten.",
    },
    claude_todos: {
      label: "To-do's (oud)",
      description: "Oude to-dolijsten.",
    },
    claude_debug: {
      label: "Debuglogs",
      description: "Debuglogs, die verzoek- en toolgegevens kunnen bevatten.",
    },
    claude_backups: {
      label: "Configuratieback-ups",
      description:
        "Oude kopieën van .claude.json (accountgegevens, MCP-serverconfiguratie inclusief env-waarden).",
    },
    claude_settings: {
      label: "Instellingen",
      description: "Gebruikersinstellingen; env-items kunnen tokens bevatten.",
    },
    codex_sessions: {
      label: "Sessie-rollouts",
      description: "Rollout-bestanden (JSONL, oudere met zstd gecomprimeerd).",
    },
    codex_archived: {
      label: "Gearchiveerde sessies",
      description: "Gearchiveerde rollouts.",
    },
    codex_history: {
      label: "Promptgeschiedenis",
      description: "Elke prompt die je typte.",
    },
    codex_logs: {
      label: "Logs",
      description: "TUI- en CLI-logs.",
    },
    codex_config: {
      label: "Configuratie",
      description: "config.toml; env-waarden van MCP-servers kunnen tokens bevatten.",
    },
    codex_sqlite: {
      label: "Toestandsdatabases",
      description: "SQLite-toestands- en logdatabases, gescand als uitgelezen tekst.",
    },
  },
  scan: {
    title: "Je selectie scannen",
    subtitle:
      "Alleen de agents en onderdelen die op deze pagina zijn aangevinkt worden gelezen. Je keuze wordt onthouden.",
    modeLabel: "Scanmodus",
    start: {
      quick: "Snelle scan starten",
      full: "Volledige scan starten",
      deep: "Diepe scan starten",
      privacy: "Privacyscan starten",
    },
    running: "Er loopt een scan…",
    nothing: "Vink minstens één aanwezig onderdeel aan om te scannen.",
    covers:
      "{areas, plural, one {# onderdeel} other {# onderdelen}} bij {agents, plural, one {# agent} other {# agents}} · {files, plural, one {# bestand} other {# bestanden}} · {bytes}",
    deepExcluded:
      "Er zijn onderdelen aangevinkt die alleen bij een diepe scan worden gelezen; in deze modus worden ze overgeslagen.",
  },
  mode: {
    quick:
      "Alleen bestanden die nieuw of gewijzigd zijn sinds de vorige scan. Het snelst; ideaal voor een dagelijkse controle.",
    full: "Elk bestand in de gekozen onderdelen, met alle standaardregels. De aanbevolen basis.",
    deep: "Volledige scan plus de regels die alleen bij een diepe scan gelden, gecodeerde en binaire inhoud en toestandsdatabases. Het traagst en het grondigst.",
    privacy:
      "Alleen regels voor persoonlijke en vertrouwelijke gegevens: e-mailadressen, IBAN's, BSN's, je eigen vertrouwelijke termen.",
  },
  custom: {
    title: "Een map of bestand scannen…",
    body: "Wijs Quorvane een willekeurige transcriptexport of projectmap aan. Die wordt met dezelfde grenzen gelezen als agentgeschiedenis: alleen-lezen, koppelingen worden nooit gevolgd.",
    folder: "Map kiezen…",
    file: "Bestand kiezen…",
    started: "De gekozen locatie wordt gescand in de modus {mode}.",
    skipped: "Niet alles in {path} is gescand:",
    readNothing: "Er is geen bestand gelezen uit {path}.",
  },
  planned: {
    title: "Geplande adapters",
    subtitle: "Deze agents staan op de planning. Deze versie vindt en scant ze nog niet.",
    badge: "Gepland",
    workaround:
      "Tot die tijd kun je een geëxporteerd transcript of een map handmatig scannen met “Een map of bestand scannen…”.",
  },
  empty: {
    title: "Niet gevonden",
  },
};
