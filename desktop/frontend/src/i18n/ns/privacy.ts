// Texts of the Privacy Center page, English and Dutch: the namespace `privacy`.
import type { Texts } from "../texts";

export const en = {
  title: "Privacy Center",
  subtitle: "Possible personal, financial and infrastructure data in your AI session history",
  scan: "Start Privacy Scan",
  caveat: {
    title: "These are possible findings.",
    body: "Patterns such as e-mail addresses, phone numbers, IBANs or citizen service numbers are matched on their format. A valid checksum only shows that a number is well-formed; it does not prove that it belongs to a real person or account. Review each finding in its context before you draw conclusions.",
  },
  noScan: {
    title: "No privacy scan yet",
    body: "Run a privacy scan to look for e-mail addresses, phone numbers, IBANs, national ID numbers and your own confidential terms in your AI session history.",
  },
  empty: {
    title: "No possible privacy data found",
    body: "The current results hold no personal, financial or flagged infrastructure data. A privacy scan looks with the privacy rules only.",
  },
  stat: {
    total: "Privacy findings",
    unique: "{n, plural, one {# unique value} other {# unique values}}",
    other:
      "{n, plural, one {# privacy finding} other {# privacy findings}} in other categories. View all privacy findings",
  },
  kind: {
    personal: "Personal data",
    financial: "Financial data",
    infrastructure: "Infrastructure info",
    other: "Other",
  },
  list: {
    title: "Findings by type of data",
    subtitle: "Grouped by detection rule. Select a row to open those findings",
    findings: "{n, plural, one {finding} other {findings}}",
    more: "+{n} more",
    meta: "{unique, plural, one {# unique value} other {# unique values}} · {sessions, plural, one {# session} other {# sessions}} · {projects, plural, one {# project} other {# projects}}",
  },
  guidance: {
    title: "GDPR / AVG guidance",
    subtitle: "What to do with personal data that turns up in AI session history",
    disclaimer:
      "General information, not legal advice. Your organisation's privacy officer or DPO decides how these rules apply to your situation.",
    minimise: {
      title: "Share less with AI assistants",
      body: "Data minimisation (GDPR art. 5) means using no more personal data than the task needs. Use fictitious or masked data in prompts, and keep customer exports, logs and database dumps out of AI sessions.",
    },
    assess: {
      title: "Check whether the data is real",
      body: "Decide per finding whether it is real personal data, test data or a false positive. Set the status in the Findings Explorer so the result stays documented.",
    },
    special: {
      title: "Be extra careful with identifiers and sensitive data",
      body: "National identification numbers such as the Dutch BSN may only be used where the law allows it (UAVG art. 46). Health data and other special categories (GDPR art. 9), and financial details such as card numbers, call for stricter handling.",
    },
    retention: {
      title: "Do not keep it longer than needed",
      body: "Session history that contains personal data falls under storage limitation. Remove sessions you no longer need or create a redacted copy, and consider a shorter retention period in the AI tool itself.",
    },
    breach: {
      title: "Consider whether this is a data breach",
      body: "If real personal data reached a party that should not have it, this may be a personal data breach. Involve your privacy officer or DPO: a notifiable breach must be reported to the supervisory authority (in the Netherlands the Autoriteit Persoonsgegevens) within 72 hours of discovery (GDPR art. 33).",
    },
    processor: {
      title: "Know where your prompts go",
      body: "This app scans local files only and cannot see what an AI provider stored. Check your organisation's agreements with the provider (data processing agreement, retention and training settings) for data that was sent in a prompt.",
    },
  },
  method: {
    title: "How privacy detection works",
    patterns: "Rules match the format of the data, supported by nearby keywords where possible.",
    checksum:
      "Checksums (IBAN, payment cards, BSN) reduce false positives but say nothing about whether the data is real or in use.",
    masked:
      "Values are masked before they reach this window; the full value is never stored or shown.",
    local: "Everything runs locally. Nothing is validated online.",
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Privacycentrum",
  subtitle:
    "Mogelijke persoonlijke, financiële en infrastructuurgegevens in je AI-sessiegeschiedenis",
  scan: "Privacyscan starten",
  caveat: {
    title: "Dit zijn mogelijke bevindingen.",
    body: "Patronen zoals e-mailadressen, telefoonnummers, IBAN's of burgerservicenummers worden op hun vorm herkend. Een geldige controlesom laat alleen zien dat een nummer goed gevormd is; het bewijst niet dat het bij een echte persoon of rekening hoort. Beoordeel elke bevinding in haar context voordat je conclusies trekt.",
  },
  noScan: {
    title: "Nog geen privacyscan",
    body: "Voer een privacyscan uit om in je AI-sessiegeschiedenis te zoeken naar e-mailadressen, telefoonnummers, IBAN's, BSN's en je eigen vertrouwelijke termen.",
  },
  empty: {
    title: "Geen mogelijke privacygegevens gevonden",
    body: "De huidige resultaten bevatten geen persoonlijke, financiële of gemarkeerde infrastructuurgegevens. Een privacyscan zoekt alleen met de privacyregels.",
  },
  stat: {
    total: "Privacybevindingen",
    unique: "{n, plural, one {# unieke waarde} other {# unieke waarden}}",
    other:
      "{n, plural, one {# privacybevinding} other {# privacybevindingen}} in andere categorieën. Alle privacybevindingen bekijken",
  },
  kind: {
    personal: "Persoonsgegevens",
    financial: "Financiële gegevens",
    infrastructure: "Infrastructuurinformatie",
    other: "Overig",
  },
  list: {
    title: "Bevindingen per soort gegevens",
    subtitle: "Gegroepeerd per detectieregel. Kies een rij om die bevindingen te openen",
    findings: "{n, plural, one {bevinding} other {bevindingen}}",
    more: "+{n} meer",
    meta: "{unique, plural, one {# unieke waarde} other {# unieke waarden}} · {sessions, plural, one {# sessie} other {# sessies}} · {projects, plural, one {# project} other {# projecten}}",
  },
  guidance: {
    title: "AVG-richtlijnen",
    subtitle: "Wat te doen met persoonsgegevens die in AI-sessiegeschiedenis opduiken",
    disclaimer:
      "Algemene informatie, geen juridisch advies. De privacy officer of FG van je organisatie bepaalt hoe deze regels op jouw situatie van toepassing zijn.",
    minimise: {
      title: "Deel minder met AI-assistenten",
      body: "Dataminimalisatie (AVG art. 5) betekent niet meer persoonsgegevens gebruiken dan de taak vraagt. Gebruik fictieve of gemaskeerde gegevens in prompts en houd klantexports, logs en databasedumps buiten AI-sessies.",
    },
    assess: {
      title: "Controleer of de gegevens echt zijn",
      body: "Bepaal per bevinding of het om echte persoonsgegevens, testgegevens of een vals positief gaat. Zet de status in de Bevindingenverkenner, zodat het resultaat vastgelegd blijft.",
    },
    special: {
      title: "Wees extra voorzichtig met identificatienummers en gevoelige gegevens",
      body: "Nationale identificatienummers zoals het BSN mogen alleen worden gebruikt waar de wet dat toestaat (UAVG art. 46). Gezondheidsgegevens en andere bijzondere categorieën (AVG art. 9), en financiële gegevens zoals kaartnummers, vragen om een strengere omgang.",
    },
    retention: {
      title: "Bewaar het niet langer dan nodig",
      body: "Sessiegeschiedenis met persoonsgegevens valt onder opslagbeperking. Verwijder sessies die je niet meer nodig hebt of maak een geschoonde kopie, en overweeg een kortere bewaartermijn in de AI-tool zelf.",
    },
    breach: {
      title: "Ga na of dit een datalek is",
      body: "Als echte persoonsgegevens bij een partij terechtkwamen die ze niet mocht hebben, kan dit een datalek zijn. Betrek je privacy officer of FG: een meldplichtig datalek moet binnen 72 uur na ontdekking worden gemeld bij de toezichthouder (in Nederland de Autoriteit Persoonsgegevens) (AVG art. 33).",
    },
    processor: {
      title: "Weet waar je prompts heen gaan",
      body: "Deze app scant alleen lokale bestanden en kan niet zien wat een AI-aanbieder heeft opgeslagen. Controleer de afspraken van je organisatie met de aanbieder (verwerkersovereenkomst, bewaar- en trainingsinstellingen) voor gegevens die in een prompt zijn verstuurd.",
    },
  },
  method: {
    title: "Zo werkt privacydetectie",
    patterns:
      "Regels herkennen de vorm van de gegevens, waar mogelijk gesteund door trefwoorden in de buurt.",
    checksum:
      "Controlesommen (IBAN, betaalkaarten, BSN) verminderen valse positieven, maar zeggen niets over of de gegevens echt zijn of in gebruik.",
    masked:
      "Waarden worden gemaskeerd voordat ze dit venster bereiken; de volledige waarde wordt nooit opgeslagen of getoond.",
    local: "Alles draait lokaal. Er wordt niets online gecontroleerd.",
  },
};
