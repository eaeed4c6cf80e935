// Texts of the Live Monitor page, English and Dutch: the namespace `live`.
import type { Texts } from "../texts";

export const en = {
  title: "Live Monitor",
  subtitle: "Watches your AI session folders and scans files as they change",
  start: "Start monitoring",
  stop: "Stop monitoring",
  statusError: "The monitor status could not be read: {error}",
  lastError: "Last monitor error:",
  state: {
    label: "Status",
    running: "Monitoring",
    stopped: "Stopped",
    runningHint: "Changed files are scanned automatically",
    stoppedHint: "Nothing is being watched",
  },
  stat: {
    events: "File events",
    eventsHint: "Changes seen since monitoring started",
    scans: "Automatic scans",
    scansHint: "Quick scans started by the monitor",
    lastScan: "Last automatic scan",
    lastScanHint: "Started by a file change",
    noScanYet: "No automatic scan yet",
  },
  feed: {
    title: "Activity",
    subtitle: "Events since you opened this page",
    summary:
      "{scans, plural, one {# scan} other {# scans}} · {files, plural, one {# file} other {# files}} scanned · {high, plural, one {# new high-risk secret} other {# new high-risk secrets}} since you opened this page",
    clear: "Clear",
    waitingTitle: "Waiting for changes",
    waitingBody:
      "As soon as an AI agent writes to its session history, a quick scan of the changed files appears here.",
    idleTitle: "Monitoring is off",
    idleBody: "Start monitoring to scan AI session files automatically when they change.",
    scan: "Quick scan finished: {files, plural, one {# changed file} other {# changed files}} scanned",
    newHighRisk: "{n, plural, one {# new high-risk secret} other {# new high-risk secrets}}",
    noNew: "no new high-risk secrets",
    view: "View new high-risk secrets",
    started: "Monitoring started",
    stopped: "Monitoring stopped",
    error: "Monitor error:",
    bounded:
      "Only the last 100 events are kept, in memory, and only while this page is open. Events contain counts, never file contents.",
  },
  facts: {
    title: "What live monitoring does, and does not do",
    afterWrite:
      "A file watcher notices data after it has been written to disk. By then the secret is already in the session history and may already have been sent to the AI provider.",
    notPreventive:
      "This is detection, not prevention. It cannot block a prompt, stop an agent or keep a secret from being stored.",
    debounce:
      "Changes are grouped for a few seconds, then a Quick Scan checks only the changed files. It never runs at the same time as another scan.",
    notifications:
      "For new high-risk findings the app sends a native notification with a count only. It never contains secret values, file paths or project names.",
    appOpen:
      "Monitoring only runs while Quorvane is running, and it reads files without ever changing them.",
  },
  watched: {
    title: "Watched directories",
    count: "{n, plural, one {# directory} other {# directories}}",
    none: "No directories are being watched.",
    stopped: "Start monitoring to watch the AI agent data directories found on this computer.",
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Live monitor",
  subtitle: "Bewaakt de sessiemappen van je AI-agents en scant bestanden zodra ze veranderen",
  start: "Monitoren starten",
  stop: "Monitoren stoppen",
  statusError: "De status van de monitor kon niet worden gelezen: {error}",
  lastError: "Laatste fout van de monitor:",
  state: {
    label: "Status",
    running: "Actief",
    stopped: "Gestopt",
    runningHint: "Gewijzigde bestanden worden automatisch gescand",
    stoppedHint: "Er wordt niets bewaakt",
  },
  stat: {
    events: "Bestandsgebeurtenissen",
    eventsHint: "Wijzigingen gezien sinds het monitoren begon",
    scans: "Automatische scans",
    scansHint: "Snelle scans gestart door de monitor",
    lastScan: "Laatste automatische scan",
    lastScanHint: "Gestart door een bestandswijziging",
    noScanYet: "Nog geen automatische scan",
  },
  feed: {
    title: "Activiteit",
    subtitle: "Gebeurtenissen sinds je deze pagina opende",
    summary:
      "{scans, plural, one {# scan} other {# scans}} · {files, plural, one {# bestand} other {# bestanden}} gescand · {high, plural, one {# nieuw geheim} other {# nieuwe geheimen}} met hoog risico sinds je deze pagina opende",
    clear: "Wissen",
    waitingTitle: "Wachten op wijzigingen",
    waitingBody:
      "Zodra een AI-agent naar zijn sessiegeschiedenis schrijft, verschijnt hier een snelle scan van de gewijzigde bestanden.",
    idleTitle: "Monitoren staat uit",
    idleBody:
      "Start het monitoren om AI-sessiebestanden automatisch te scannen wanneer ze veranderen.",
    scan: "Snelle scan klaar: {files, plural, one {# gewijzigd bestand} other {# gewijzigde bestanden}} gescand",
    newHighRisk: "{n, plural, one {# nieuw geheim} other {# nieuwe geheimen}} met hoog risico",
    noNew: "geen nieuwe geheimen met hoog risico",
    view: "Nieuwe geheimen met hoog risico bekijken",
    started: "Monitoren gestart",
    stopped: "Monitoren gestopt",
    error: "Fout van de monitor:",
    bounded:
      "Alleen de laatste 100 gebeurtenissen worden bewaard, in het geheugen en alleen zolang deze pagina open is. Gebeurtenissen bevatten aantallen, nooit de inhoud van bestanden.",
  },
  facts: {
    title: "Wat live monitoren wel en niet doet",
    afterWrite:
      "Een bestandsbewaker ziet gegevens pas nadat ze naar schijf zijn geschreven. Dan staat het geheim al in de sessiegeschiedenis en is het mogelijk al naar de AI-aanbieder verstuurd.",
    notPreventive:
      "Dit is detectie, geen preventie. Het kan geen prompt tegenhouden, geen agent stoppen en niet voorkomen dat een geheim wordt opgeslagen.",
    debounce:
      "Wijzigingen worden een paar seconden gebundeld, daarna controleert een snelle scan alleen de gewijzigde bestanden. Die loopt nooit tegelijk met een andere scan.",
    notifications:
      "Bij nieuwe bevindingen met hoog risico stuurt de app een systeemmelding met alleen een aantal. Die bevat nooit geheime waarden, bestandspaden of projectnamen.",
    appOpen:
      "Monitoren werkt alleen zolang Quorvane draait, en het leest bestanden zonder ze ooit te wijzigen.",
  },
  watched: {
    title: "Bewaakte mappen",
    count: "{n, plural, one {# map} other {# mappen}}",
    none: "Er worden geen mappen bewaakt.",
    stopped: "Start het monitoren om de gegevensmappen van AI-agents op deze computer te bewaken.",
  },
};
