// Texts of the Remediation board, English and Dutch: the namespace `remediation`.
import type { Texts } from "../texts";

export const en = {
  title: "Remediation",
  subtitle:
    "Work through each unique secret: investigate, rotate at the provider, record the outcome.",
  manualTitle: "You are in control.",
  manualBody:
    "Statuses only change when you change them. Quorvane never rotates, revokes or deletes anything itself — do that at the provider, then record it here.",
  emptyTitle: "Nothing to remediate",
  emptyBody:
    "There are no findings in the current results. Run a scan to check your AI session history.",
  moved: "Moved to “{status}”",
  showMore: "Show more ({n} remaining)",
  laneEmpty: "No secrets here",
  moreLanes: "{n, plural, one {# more lane} other {# more lanes}}",
  progress: {
    label: "Remediation progress",
    handled: "Handled",
    ofTotal: "of {total, plural, one {# unique secret} other {# unique secrets}}",
    open: "{n} still open",
    bySeverity: "By severity",
    filterHint: "Select a row to filter the board",
    severityRow: "{open} open of {total}",
  },
  lane: {
    new: "New",
    investigating: "Investigating",
    confirmed: "Confirmed",
    rotation_required: "Rotation required",
    done: "Rotated / revoked / resolved",
    dismissed: "False positive / accepted risk",
  },
  laneHint: {
    new: "Not looked at yet.",
    investigating: "Checking whether the value is real and still valid.",
    confirmed: "A real secret; decide what has to happen.",
    rotation_required: "Must be replaced or revoked at the provider.",
    done: "Handled: the credential no longer works or the issue is closed.",
    dismissed: "Not a real secret, or a risk you knowingly accept.",
  },
  card: {
    open: "Open details for {rule}",
    occurrences: "Occurrences",
    risk: "Top risk",
    checklist: "{done}/{total} steps",
    checklistNotStarted: "Checklist not started",
    lastSeen: "seen {when}",
    move: "Move to…",
    moveLabel: "Move {rule} to another status",
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Herstel",
  subtitle:
    "Werk elk uniek geheim af: onderzoek het, roteer het bij de aanbieder en leg de uitkomst vast.",
  manualTitle: "Jij houdt de regie.",
  manualBody:
    "Statussen veranderen alleen als jij ze verandert. Quorvane roteert, trekt in of verwijdert zelf nooit iets — doe dat bij de aanbieder en leg het daarna hier vast.",
  emptyTitle: "Niets te herstellen",
  emptyBody:
    "Er zijn geen bevindingen in de huidige resultaten. Voer een scan uit om je AI-sessiegeschiedenis te controleren.",
  moved: "Verplaatst naar “{status}”",
  showMore: "Meer tonen (nog {n})",
  laneEmpty: "Geen geheimen hier",
  moreLanes: "{n, plural, one {nog # kolom} other {nog # kolommen}}",
  progress: {
    label: "Voortgang van het herstel",
    handled: "Afgehandeld",
    ofTotal: "van {total, plural, one {# uniek geheim} other {# unieke geheimen}}",
    open: "{n} nog open",
    bySeverity: "Per ernst",
    filterHint: "Kies een rij om het bord te filteren",
    severityRow: "{open} open van {total}",
  },
  lane: {
    new: "Nieuw",
    investigating: "In onderzoek",
    confirmed: "Bevestigd",
    rotation_required: "Rotatie vereist",
    done: "Geroteerd / ingetrokken / opgelost",
    dismissed: "Vals positief / geaccepteerd risico",
  },
  laneHint: {
    new: "Nog niet bekeken.",
    investigating: "Nagaan of de waarde echt is en nog geldig.",
    confirmed: "Een echt geheim; beslis wat er moet gebeuren.",
    rotation_required: "Moet bij de aanbieder worden vervangen of ingetrokken.",
    done: "Afgehandeld: de sleutel werkt niet meer of de kwestie is gesloten.",
    dismissed: "Geen echt geheim, of een risico dat je bewust accepteert.",
  },
  card: {
    open: "Details van {rule} openen",
    occurrences: "Vindplaatsen",
    risk: "Hoogste risico",
    checklist: "{done}/{total} stappen",
    checklistNotStarted: "Checklist niet begonnen",
    lastSeen: "gezien {when}",
    move: "Verplaatsen naar…",
    moveLabel: "{rule} naar een andere status verplaatsen",
  },
};
