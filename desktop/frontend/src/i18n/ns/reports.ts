// Texts of the Reports page, English and Dutch: the namespace `reports`.
import type { Texts } from "../texts";

export const en = {
  title: "Reports",
  subtitle:
    "Export the current findings, or create a redacted copy of a transcript you want to share.",
  scope: {
    title: "What is exported",
    findings:
      "{n, plural, one {# finding} other {# findings}} currently stored (latest state of all scanned files)",
    suppressed:
      "{n, plural, one {# finding suppressed by an exception is} other {# findings suppressed by exceptions are}} left out",
    lastScan: "Last scan: {when} ({mode})",
    noScan: "No scan has been run yet. An export would contain an empty report.",
    demo: "Demo mode: the export contains synthetic data only.",
    masked:
      "Every format contains masked values and metadata only: rule, severity, risk score, location and fingerprint. A full secret is never written to a report.",
  },
  export: {
    title: "Export findings",
    button: "Export…",
    contains: "Contains",
    done: "Report saved to {path}",
    failed: "Export failed: {error}",
    last: "Last export",
  },
  format: {
    html: {
      name: "HTML report",
      tag: ".html",
      body: "A self-contained, readable report for people: executive summary, risk distribution, scan scope, categories, the findings table, remediation recommendations and known limitations.",
      p1: "Masked values and metadata only",
      p2: "No external resources: no scripts, fonts or images are loaded from anywhere",
      p3: "Opens offline in any browser",
    },
    pdf: {
      name: "PDF-ready HTML",
      tag: ".html → PDF",
      body: "The same HTML report, laid out for printing. Open it in a browser and choose Print → Save as PDF. Quorvane has no separate PDF engine.",
      p1: "Masked values and metadata only",
      p2: "Print styles keep headings and table rows together across pages",
      p3: "You decide where the PDF is created; nothing is uploaded",
    },
    json: {
      name: "JSON",
      tag: ".json",
      body: "The complete machine-readable result: scan metadata, summary, findings and scan issues.",
      p1: "Masked values, fingerprints and locations",
      p2: "Stable field names for scripts and pipelines",
      p3: "Includes risk score and its contributing factors",
    },
    csv: {
      name: "CSV",
      tag: ".csv",
      body: "One row per finding for spreadsheets and ticket imports.",
      p1: "Masked values and metadata only",
      p2: "Formula-injection safe: cells that start with =, +, - or @ are neutralised",
      p3: "UTF-8, comma separated, quoted",
    },
    sarif: {
      name: "SARIF 2.1.0",
      tag: ".sarif",
      body: "The static-analysis interchange format, for code-scanning dashboards and editors.",
      p1: "Rules, results and locations with line and column",
      p2: "Masked values only; fingerprints as partial fingerprints",
      p3: "Severity mapped to SARIF levels",
    },
  },
  redact: {
    title: "Safe Redaction",
    subtitle:
      "Create a copy of a transcript in which every detected secret is replaced by a placeholder such as [REDACTED_API_KEY].",
    originalUntouched:
      "The original file is never modified. Redaction always writes a new file, and refuses to overwrite an existing one.",
    step1: "1. Transcript to redact",
    step2: "2. Where to save the redacted copy",
    step3: "3. Redact and verify",
    chooseSource: "Choose transcript…",
    chooseOutput: "Choose output…",
    noSource: "No file chosen",
    noOutput: "No output chosen",
    outputHint: "Suggested name: {name}",
    run: "Create redacted copy",
    running: "Redacting and verifying…",
    failed: "Redaction failed: {error}",
    again: "Redact another file",
    result: {
      title: "Redaction summary",
      redactions: "Redactions",
      remaining: "Remaining findings",
      remainingHint: "Found when the copy was scanned again",
      jsonl: "JSONL validity",
      jsonlValue: "{valid} of {total} records valid",
      jsonlNone: "Not a JSONL file",
      jsonlHint: "A truncated last record in a live session is normal.",
      byCategory: "Redactions by placeholder",
      none: "Nothing was detected, so nothing was replaced.",
      source: "Original (unchanged)",
      output: "Redacted copy",
      verifiedClean: "Verification passed: scanning the copy again found no remaining secrets.",
      verifiedDirty:
        "Verification found {n, plural, one {# remaining finding} other {# remaining findings}} in the copy. Review it manually before sharing.",
      warning:
        "A redacted copy can still contain sensitive data that was not detected. Review it before you share it.",
    },
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Rapporten",
  subtitle:
    "Exporteer de huidige bevindingen, of maak een geredigeerde kopie van een transcript dat je wilt delen.",
  scope: {
    title: "Wat wordt geëxporteerd",
    findings:
      "{n, plural, one {# bevinding} other {# bevindingen}} nu opgeslagen (laatste stand van alle gescande bestanden)",
    suppressed:
      "{n, plural, one {# door een uitzondering onderdrukte bevinding blijft} other {# door uitzonderingen onderdrukte bevindingen blijven}} buiten het rapport",
    lastScan: "Laatste scan: {when} ({mode})",
    noScan: "Er is nog geen scan uitgevoerd. Een export zou een leeg rapport bevatten.",
    demo: "Demomodus: de export bevat alleen synthetische gegevens.",
    masked:
      "Elk formaat bevat alleen gemaskeerde waarden en metadata: regel, ernst, risicoscore, locatie en vingerafdruk. Een volledig geheim komt nooit in een rapport.",
  },
  export: {
    title: "Bevindingen exporteren",
    button: "Exporteren…",
    contains: "Bevat",
    done: "Rapport opgeslagen in {path}",
    failed: "Exporteren mislukt: {error}",
    last: "Laatste export",
  },
  format: {
    html: {
      name: "HTML-rapport",
      tag: ".html",
      body: "Een op zichzelf staand, leesbaar rapport voor mensen: samenvatting, risicoverdeling, scanbereik, categorieën, de tabel met bevindingen, aanbevelingen voor herstel en bekende beperkingen.",
      p1: "Alleen gemaskeerde waarden en metadata",
      p2: "Geen externe bronnen: er worden nergens scripts, lettertypen of afbeeldingen geladen",
      p3: "Opent offline in elke browser",
    },
    pdf: {
      name: "HTML klaar voor pdf",
      tag: ".html → PDF",
      body: "Hetzelfde HTML-rapport, opgemaakt om af te drukken. Open het in een browser en kies Afdrukken → Opslaan als pdf. Quorvane heeft geen eigen pdf-engine.",
      p1: "Alleen gemaskeerde waarden en metadata",
      p2: "Afdrukstijlen houden koppen en tabelrijen over pagina's heen bij elkaar",
      p3: "Jij bepaalt waar de pdf wordt gemaakt; er wordt niets geüpload",
    },
    json: {
      name: "JSON",
      tag: ".json",
      body: "Het volledige machineleesbare resultaat: scangegevens, samenvatting, bevindingen en scanproblemen.",
      p1: "Gemaskeerde waarden, vingerafdrukken en locaties",
      p2: "Vaste veldnamen voor scripts en pipelines",
      p3: "Met risicoscore en de factoren die eraan bijdragen",
    },
    csv: {
      name: "CSV",
      tag: ".csv",
      body: "Eén rij per bevinding, voor spreadsheets en het importeren van tickets.",
      p1: "Alleen gemaskeerde waarden en metadata",
      p2: "Beschermd tegen formule-injectie: cellen die beginnen met =, +, - of @ worden onschadelijk gemaakt",
      p3: "UTF-8, gescheiden door komma's, tussen aanhalingstekens",
    },
    sarif: {
      name: "SARIF 2.1.0",
      tag: ".sarif",
      body: "Het uitwisselingsformaat voor statische analyse, voor code-scanning-dashboards en editors.",
      p1: "Regels, resultaten en locaties met regel en kolom",
      p2: "Alleen gemaskeerde waarden; vingerafdrukken als gedeeltelijke vingerafdrukken",
      p3: "Ernst vertaald naar SARIF-niveaus",
    },
  },
  redact: {
    title: "Veilig redigeren",
    subtitle:
      "Maak een kopie van een transcript waarin elk gevonden geheim is vervangen door een plaatshouder zoals [REDACTED_API_KEY].",
    originalUntouched:
      "Het originele bestand wordt nooit gewijzigd. Redigeren schrijft altijd een nieuw bestand en weigert een bestaand bestand te overschrijven.",
    step1: "1. Te redigeren transcript",
    step2: "2. Waar de geredigeerde kopie komt",
    step3: "3. Redigeren en controleren",
    chooseSource: "Transcript kiezen…",
    chooseOutput: "Uitvoer kiezen…",
    noSource: "Geen bestand gekozen",
    noOutput: "Geen uitvoer gekozen",
    outputHint: "Voorgestelde naam: {name}",
    run: "Geredigeerde kopie maken",
    running: "Bezig met redigeren en controleren…",
    failed: "Redigeren mislukt: {error}",
    again: "Nog een bestand redigeren",
    result: {
      title: "Samenvatting van de redactie",
      redactions: "Vervangingen",
      remaining: "Resterende bevindingen",
      remainingHint: "Gevonden toen de kopie opnieuw werd gescand",
      jsonl: "Geldigheid van JSONL",
      jsonlValue: "{valid} van {total} records geldig",
      jsonlNone: "Geen JSONL-bestand",
      jsonlHint: "Een afgebroken laatste record in een lopende sessie is normaal.",
      byCategory: "Vervangingen per plaatshouder",
      none: "Er is niets gevonden, dus er is niets vervangen.",
      source: "Origineel (ongewijzigd)",
      output: "Geredigeerde kopie",
      verifiedClean:
        "Controle geslaagd: bij een nieuwe scan van de kopie zijn geen geheimen meer gevonden.",
      verifiedDirty:
        "De controle vond nog {n, plural, one {# bevinding} other {# bevindingen}} in de kopie. Bekijk die zelf voordat je hem deelt.",
      warning:
        "Een geredigeerde kopie kan nog gevoelige gegevens bevatten die niet zijn herkend. Bekijk hem voordat je hem deelt.",
    },
  },
};
