// Texts of the Settings page, English and Dutch: the namespace `settings`.
import type { Texts } from "../texts";

export const en = {
  title: "Settings",
  subtitle: "Preferences are stored on this computer only.",
  loadFailed: "Settings could not be loaded: {error}",
  saveFailed: "The setting could not be saved: {error}",
  appearance: {
    title: "Appearance",
    language: "Language",
    languageHint: "The interface language. Detection rules and file contents are not translated.",
    english: "English",
    dutch: "Nederlands",
    theme: "Theme",
    themeHint: "System follows the light or dark setting of your operating system.",
  },
  behaviour: {
    title: "Behaviour",
    closeToTray: "Keep running in the system tray",
    closeToTrayHint:
      "Closing the window hides it instead of quitting, so the live monitor keeps watching. Quit from the tray icon.",
    demo: "Demo mode",
    demoHint:
      "Shows clearly marked synthetic data from a separate database. Your real AI history is not read while demo mode is on.",
    demoBusy: "Demo mode cannot be changed while a scan is running.",
    demoOn: "Demo mode is on: synthetic data only.",
    demoOff: "Demo mode is off.",
  },
  scanning: {
    title: "Scanning",
    debounce: "Live monitor delay",
    debounceHint:
      "How long the monitor waits after the last file change before it runs a quick scan. A longer delay means fewer scans while an agent is writing. Applies the next time the monitor starts.",
    debounceMs: "{n} ms",
    debounceS: "{n} s",
    threads: "Default scan threads",
    threadsHint:
      "How many CPU threads a scan may use. Automatic uses all cores up to a safe maximum; choose fewer to keep the computer responsive.",
    threadsAuto: "Automatic",
    threadsN: "{n, plural, one {# thread} other {# threads}}",
  },
  data: {
    title: "Data",
    location: "Data location",
    locationHint:
      "Holds the local database (masked findings, statuses, settings), the fingerprint key and your custom rules. It cannot be changed from the app.",
    unknown: "Not available",
  },
  danger: {
    title: "Delete all Quorvane data",
    body: "Removes every stored finding, scan run, file index entry, remediation status and exception from the local database. Your preferences, the fingerprint key and your custom rule file are kept.",
    button: "Delete all data…",
    confirmTitle: "Delete all Quorvane data?",
    confirmBody:
      "All findings, scan history, remediation statuses and exceptions stored by Quorvane will be deleted. This cannot be undone. Preferences, the fingerprint key and custom rules are kept.",
    sourcesUntouched:
      "Your AI session files are never touched: Quorvane only deletes its own data.",
    secureDelete:
      "Secure deletion cannot be guaranteed. On SSDs, and in backups, snapshots or cloud-synced folders, deleted data may remain recoverable.",
    demoScope: "Demo mode is on: only the demo database is deleted.",
    confirm: "Delete everything",
    done: "All Quorvane data was deleted.",
    failed: "The data could not be deleted: {error}",
    busy: "Data cannot be deleted while a scan is running. Wait for it to finish or cancel it.",
  },
} as const;

export const nl: Texts<typeof en> = {
  title: "Instellingen",
  subtitle: "Voorkeuren worden alleen op deze computer bewaard.",
  loadFailed: "De instellingen konden niet worden geladen: {error}",
  saveFailed: "De instelling kon niet worden opgeslagen: {error}",
  appearance: {
    title: "Weergave",
    language: "Taal",
    languageHint:
      "De taal van de interface. Detectieregels en bestandsinhoud worden niet vertaald.",
    english: "English",
    dutch: "Nederlands",
    theme: "Thema",
    themeHint: "Systeem volgt de lichte of donkere instelling van je besturingssysteem.",
  },
  behaviour: {
    title: "Gedrag",
    closeToTray: "Blijven draaien in het systeemvak",
    closeToTrayHint:
      "Sluiten verbergt het venster in plaats van af te sluiten, zodat de live monitor blijft bewaken. Afsluiten doe je via het pictogram in het systeemvak.",
    demo: "Demomodus",
    demoHint:
      "Toont duidelijk gemarkeerde synthetische gegevens uit een aparte database. Je echte AI-geschiedenis wordt niet gelezen zolang de demomodus aan staat.",
    demoBusy: "De demomodus kan niet worden gewijzigd terwijl er een scan loopt.",
    demoOn: "De demomodus staat aan: alleen synthetische gegevens.",
    demoOff: "De demomodus staat uit.",
  },
  scanning: {
    title: "Scannen",
    debounce: "Wachttijd live monitor",
    debounceHint:
      "Hoe lang de monitor na de laatste bestandswijziging wacht voordat hij een snelle scan uitvoert. Een langere wachttijd betekent minder scans terwijl een agent schrijft. Geldt vanaf de volgende start van de monitor.",
    debounceMs: "{n} ms",
    debounceS: "{n} s",
    threads: "Standaard aantal scanthreads",
    threadsHint:
      "Hoeveel CPU-threads een scan mag gebruiken. Automatisch gebruikt alle kernen tot een veilig maximum; kies er minder om de computer vlot te houden.",
    threadsAuto: "Automatisch",
    threadsN: "{n, plural, one {# thread} other {# threads}}",
  },
  data: {
    title: "Gegevens",
    location: "Gegevenslocatie",
    locationHint:
      "Bevat de lokale database (gemaskeerde bevindingen, statussen, instellingen), de vingerafdruksleutel en je eigen regels. Deze locatie kan niet vanuit de app worden gewijzigd.",
    unknown: "Niet beschikbaar",
  },
  danger: {
    title: "Alle Quorvane-gegevens verwijderen",
    body: "Verwijdert elke opgeslagen bevinding, scan, vermelding in de bestandsindex, herstelstatus en uitzondering uit de lokale database. Je voorkeuren, de vingerafdruksleutel en je bestand met eigen regels blijven bewaard.",
    button: "Alle gegevens verwijderen…",
    confirmTitle: "Alle Quorvane-gegevens verwijderen?",
    confirmBody:
      "Alle bevindingen, scangeschiedenis, herstelstatussen en uitzonderingen die Quorvane heeft opgeslagen, worden verwijderd. Dit kan niet ongedaan worden gemaakt. Voorkeuren, de vingerafdruksleutel en eigen regels blijven bewaard.",
    sourcesUntouched:
      "Je AI-sessiebestanden worden nooit aangeraakt: Quorvane verwijdert alleen zijn eigen gegevens.",
    secureDelete:
      "Veilig verwijderen kan niet worden gegarandeerd. Op SSD's en in back-ups, snapshots of met de cloud gesynchroniseerde mappen kunnen verwijderde gegevens herstelbaar blijven.",
    demoScope: "De demomodus staat aan: alleen de demodatabase wordt verwijderd.",
    confirm: "Alles verwijderen",
    done: "Alle Quorvane-gegevens zijn verwijderd.",
    failed: "De gegevens konden niet worden verwijderd: {error}",
    busy: "Gegevens kunnen niet worden verwijderd terwijl er een scan loopt. Wacht tot de scan klaar is of annuleer hem.",
  },
};
