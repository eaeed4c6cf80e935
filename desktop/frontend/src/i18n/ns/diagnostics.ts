// Texts of the Diagnostics page, English and Dutch: the namespace `diagnostics`.
import type { Texts } from "../texts";

export const en = {
  title: "Diagnostics",
  subtitle:
    "The state of the local engine: storage, rules, scan history and anything a scan could not read cleanly.",
  loadFailed: "Diagnostics could not be loaded: {error}",
  stat: {
    database: "Database size",
    databaseHint: "Masked findings and scan history",
    rules: "Rules loaded",
    rulesOk: "No rule errors",
    rulesError: "Rule errors",
    scans: "Recorded scans",
    scansHint: "Most recent 100",
    monitor: "Live monitor",
    monitorOn: "Running",
    monitorOff: "Stopped",
    monitorHint: "File watcher on the agent folders",
  },
  system: {
    title: "System",
    dataDir: "Data folder",
    key: "Fingerprint key",
    keyPresent: "Present",
    keyMissing: "Not created yet",
    keyHint:
      "A local secret key used to compute fingerprints (HMAC). It never leaves this computer; without it fingerprints cannot be linked to values.",
    os: "Operating system",
    arch: "Architecture",
    threads: "CPU threads available",
    ruleError: "Rule error",
  },
  runs: {
    title: "Scan history",
    subtitle: "Each run as it was recorded. Byte counts are bytes read, not file sizes on disk.",
    caption: "Recorded scans, newest first",
    empty: "No scans recorded",
    emptyBody: "Run a scan to see its timing and throughput here.",
    when: "Finished",
    mode: "Mode",
    files: "Files scanned",
    unchanged: "Unchanged",
    bytes: "Bytes",
    duration: "Duration",
    speed: "Speed",
    findings: "Findings",
    state: "State",
    cancelled: "Cancelled",
    completed: "Completed",
    showAll: "{n, plural, one {Show the # run} other {Show all # runs}}",
    showFewer: "Show fewer",
  },
  perf: {
    title: "Scan performance",
    subtitle:
      "Throughput per run in MB/s, oldest to newest. Quick scans skip unchanged files, so their figures are not comparable with full scans.",
    aria: "Bar chart of scan throughput in megabytes per second for each recorded run",
    axis: "MB/s",
    empty: "Not enough data yet.",
  },
  issues: {
    title: "Issues in the last scan",
    subtitle:
      "Files or records the scanner could not read in the normal way. None of these stop a scan.",
    empty: "No issues",
    emptyBody: "Every file in the last scan was read cleanly.",
    count: "{n, plural, one {# item} other {# items}}",
    line: "line {n}",
    more: "…and {n} more",
    kind: {
      unreadable: "Unreadable files",
      decompression: "Decompression failures",
      malformed_record: "Malformed records",
      partial_record: "Partial records",
      oversized: "Oversized content",
      skipped: "Skipped on purpose",
      other: "Other",
    },
    explain: {
      unreadable:
        "The file could not be opened or read, usually because of permissions or because another program holds it locked. Its contents were not scanned.",
      decompression:
        "A zstd-compressed file could not be decompressed (corrupt or truncated). Its contents were not scanned.",
      malformed_record:
        "A line was not valid JSON. It was still scanned, as plain text, so secrets in it are found, but without message context such as who said it.",
      partial_record:
        "The last record was incomplete, which is normal for a session that is still being written. It was scanned as plain text.",
      oversized:
        "A record or string exceeded a safety limit. It was scanned in bounded chunks instead of being loaded whole.",
      skipped:
        "Left unread by design: symbolic links and junctions are never followed, the agents' credential stores are never opened, and files above the size limit are skipped.",
      other: "An issue of a kind this version of the app does not know.",
    },
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Diagnostiek",
  subtitle:
    "De toestand van de lokale engine: opslag, regels, scangeschiedenis en alles wat een scan niet goed kon lezen.",
  loadFailed: "De diagnostiek kon niet worden geladen: {error}",
  stat: {
    database: "Grootte database",
    databaseHint: "Gemaskeerde bevindingen en scangeschiedenis",
    rules: "Geladen regels",
    rulesOk: "Geen regelfouten",
    rulesError: "Regelfouten",
    scans: "Vastgelegde scans",
    scansHint: "Laatste 100",
    monitor: "Live monitor",
    monitorOn: "Actief",
    monitorOff: "Gestopt",
    monitorHint: "Bestandsbewaking van de agentmappen",
  },
  system: {
    title: "Systeem",
    dataDir: "Gegevensmap",
    key: "Vingerafdruksleutel",
    keyPresent: "Aanwezig",
    keyMissing: "Nog niet aangemaakt",
    keyHint:
      "Een lokale geheime sleutel waarmee vingerafdrukken worden berekend (HMAC). Hij verlaat deze computer nooit; zonder de sleutel zijn vingerafdrukken niet aan waarden te koppelen.",
    os: "Besturingssysteem",
    arch: "Architectuur",
    threads: "Beschikbare CPU-threads",
    ruleError: "Regelfout",
  },
  runs: {
    title: "Scangeschiedenis",
    subtitle:
      "Elke scan zoals hij is vastgelegd. Bytes zijn gelezen bytes, geen bestandsgroottes op schijf.",
    caption: "Vastgelegde scans, nieuwste eerst",
    empty: "Geen scans vastgelegd",
    emptyBody: "Voer een scan uit om hier de duur en doorvoer te zien.",
    when: "Klaar",
    mode: "Modus",
    files: "Gescande bestanden",
    unchanged: "Ongewijzigd",
    bytes: "Bytes",
    duration: "Duur",
    speed: "Snelheid",
    findings: "Bevindingen",
    state: "Status",
    cancelled: "Geannuleerd",
    completed: "Voltooid",
    showAll: "{n, plural, one {De # scan tonen} other {Alle # scans tonen}}",
    showFewer: "Minder tonen",
  },
  perf: {
    title: "Scanprestaties",
    subtitle:
      "Doorvoer per scan in MB/s, van oud naar nieuw. Snelle scans slaan ongewijzigde bestanden over, dus hun cijfers zijn niet te vergelijken met volledige scans.",
    aria: "Staafdiagram van de scandoorvoer in megabytes per seconde voor elke vastgelegde scan",
    axis: "MB/s",
    empty: "Nog niet genoeg gegevens.",
  },
  issues: {
    title: "Problemen in de laatste scan",
    subtitle:
      "Bestanden of records die de scanner niet op de normale manier kon lezen. Geen hiervan stopt een scan.",
    empty: "Geen problemen",
    emptyBody: "Elk bestand in de laatste scan is zonder problemen gelezen.",
    count: "{n, plural, one {# item} other {# items}}",
    line: "regel {n}",
    more: "…en nog {n}",
    kind: {
      unreadable: "Onleesbare bestanden",
      decompression: "Mislukte decompressie",
      malformed_record: "Ongeldige records",
      partial_record: "Onvolledige records",
      oversized: "Te grote inhoud",
      skipped: "Bewust overgeslagen",
      other: "Overig",
    },
    explain: {
      unreadable:
        "Het bestand kon niet worden geopend of gelezen, meestal door rechten of omdat een ander programma het vergrendeld houdt. De inhoud is niet gescand.",
      decompression:
        "Een zstd-gecomprimeerd bestand kon niet worden gedecomprimeerd (beschadigd of afgekapt). De inhoud is niet gescand.",
      malformed_record:
        "Een regel was geen geldige JSON. Hij is toch gescand, als platte tekst, dus geheimen erin worden gevonden, maar zonder context zoals wie het zei.",
      partial_record:
        "Het laatste record was onvolledig, wat normaal is voor een sessie die nog wordt geschreven. Het is als platte tekst gescand.",
      oversized:
        "Een record of tekst overschreed een veiligheidsgrens. Het is in begrensde stukken gescand in plaats van in zijn geheel geladen.",
      skipped:
        "Bewust niet gelezen: symbolische koppelingen en junctions worden nooit gevolgd, de inlogopslag van de agents wordt nooit geopend en bestanden boven de groottegrens worden overgeslagen.",
      other: "Een probleem van een soort die deze versie van de app niet kent.",
    },
  },
};
