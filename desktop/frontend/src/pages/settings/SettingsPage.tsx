// The Settings page: language and theme (kept on this device), close to tray, demo mode, monitor
// delay and scan threads (kept in the database in use), the data folder, and deleting all data.
import { Languages, Settings as Gear, Trash2 } from "lucide-react";
import { useEffect, useId, useMemo, useState, type ReactNode } from "react";
import {
  Button,
  Callout,
  Card,
  Modal,
  PageHeader,
  SegmentedControl,
  Select,
  Switch,
} from "../../components";
import { useTranslate } from "../../i18n/hooks";
import { translate, type Lang } from "../../i18n/translate";
import { backend, errorText } from "../../ipc/client";
import { clearChecklists } from "../../shared/checklist";
import { cpuCount, parseDebounceSetting, parseThreadsSetting } from "../../shared/scanSetup/parse";
import { appStore, useAppStore, type Theme } from "../../store/store";
import { debounceChoices, threadCountChoices, type CountChoice } from "./model";
import { useStoredSettings } from "./parts/useStoredSettings";

export default function SettingsPage() {
  const t = useTranslate();
  const settings = useStoredSettings();
  const { reload } = settings;

  // Each database has its own settings: read them again when demo mode flips.
  useEffect(
    () =>
      appStore.subscribe((state, previous) => {
        if (state.info?.demo !== previous.info?.demo) reload();
      }),
    [reload],
  );

  return (
    <div className="mx-auto max-w-[896px] space-y-4">
      <PageHeader icon={Gear} title={t("settings.title")} subtitle={t("settings.subtitle")} />
      {settings.loadError !== null && (
        <Callout tone="danger">{t("settings.loadFailed", { error: settings.loadError })}</Callout>
      )}
      <AppearanceCard />
      <BehaviourCard settings={settings} />
      <ScanningCard settings={settings} />
      <DataCard />
      <DangerZone />
    </div>
  );
}

type Settings = ReturnType<typeof useStoredSettings>;

/** The toast of a setting that could not be written, in the language of that moment. */
function saveFailed(error: string) {
  const store = appStore.getState();
  store.toast(translate(store.lang, "settings.saveFailed", { error }), "error");
}

function Row({
  label,
  hint,
  labelFor,
  children,
}: {
  label: string;
  hint: string;
  labelFor?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-x-6 gap-y-3 py-3 first:pt-0 last:pb-0">
      <div className="max-w-[520px] min-w-0 flex-1">
        {labelFor !== undefined ? (
          <label id={`${labelFor}-label`} htmlFor={labelFor} className="block text-sm text-fg">
            {label}
          </label>
        ) : (
          <p className="text-sm text-fg">{label}</p>
        )}
        <p className="mt-0.5 text-xs text-fg-muted">{hint}</p>
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}

function AppearanceCard() {
  const t = useTranslate();
  const lang = useAppStore((s) => s.lang);
  const theme = useAppStore((s) => s.theme);
  return (
    <Card title={t("settings.appearance.title")}>
      <div className="divide-y divide-line">
        <Row label={t("settings.appearance.language")} hint={t("settings.appearance.languageHint")}>
          <SegmentedControl<Lang>
            label={t("settings.appearance.language")}
            value={lang}
            onChange={(next) => {
              appStore.getState().setLang(next);
            }}
            options={[
              { value: "en", label: t("settings.appearance.english"), icon: Languages },
              { value: "nl", label: t("settings.appearance.dutch"), icon: Languages },
            ]}
          />
        </Row>
        <Row label={t("settings.appearance.theme")} hint={t("settings.appearance.themeHint")}>
          <SegmentedControl<Theme>
            label={t("settings.appearance.theme")}
            value={theme}
            onChange={(next) => {
              appStore.getState().setTheme(next);
            }}
            options={[
              { value: "dark", label: t("theme.dark") },
              { value: "light", label: t("theme.light") },
              { value: "system", label: t("theme.system") },
            ]}
          />
        </Row>
      </div>
    </Card>
  );
}

function BehaviourCard({ settings }: { settings: Settings }) {
  const t = useTranslate();
  const demo = useAppStore((s) => s.info?.demo ?? false);
  const scanning = useAppStore((s) => s.scan.running);
  const [demoBusy, setDemoBusy] = useState(false);

  const switchDemo = async (on: boolean) => {
    setDemoBusy(true);
    await appStore.getState().setDemo(on);
    setDemoBusy(false);
  };

  return (
    <Card title={t("settings.behaviour.title")}>
      <div className="space-y-4">
        <Switch
          label={t("settings.behaviour.closeToTray")}
          description={t("settings.behaviour.closeToTrayHint")}
          checked={settings.values.closeToTray}
          onChange={(on) => {
            settings.save("closeToTray", on, saveFailed);
          }}
        />
        <Switch
          label={t("settings.behaviour.demo")}
          description={
            scanning ? t("settings.behaviour.demoBusy") : t("settings.behaviour.demoHint")
          }
          checked={demo}
          disabled={scanning || demoBusy}
          onChange={(on) => void switchDemo(on)}
        />
        <p className="sr-only" aria-live="polite">
          {demo ? t("settings.behaviour.demoOn") : t("settings.behaviour.demoOff")}
        </p>
      </div>
    </Card>
  );
}

function CountSelect({
  id,
  value,
  choices,
  label,
  onChange,
}: {
  id: string;
  value: number;
  choices: readonly CountChoice[];
  label: (choice: CountChoice) => string;
  onChange: (text: string) => void;
}) {
  return (
    <Select
      id={id}
      labelledBy={`${id}-label`}
      value={String(value)}
      onChange={onChange}
      options={choices.map((c) => ({ value: String(c.value), label: label(c) }))}
      className="w-44"
    />
  );
}

function ScanningCard({ settings }: { settings: Settings }) {
  const t = useTranslate();
  const delayId = useId();
  const threadsId = useId();
  const { monitorDebounceMs, scanThreads } = settings.values;
  const delays = useMemo(() => debounceChoices(monitorDebounceMs), [monitorDebounceMs]);
  const threads = useMemo(() => threadCountChoices(cpuCount(), scanThreads), [scanThreads]);
  const label = (c: CountChoice) => {
    switch (c.key) {
      case "ms":
        return t("settings.scanning.debounceMs", { n: c.n });
      case "s":
        return t("settings.scanning.debounceS", { n: c.n });
      case "auto":
        return t("settings.scanning.threadsAuto");
      case "threads":
        return t("settings.scanning.threadsN", { n: c.n });
    }
  };
  return (
    <Card title={t("settings.scanning.title")}>
      <div className="divide-y divide-line">
        <Row
          label={t("settings.scanning.debounce")}
          hint={t("settings.scanning.debounceHint")}
          labelFor={delayId}
        >
          <CountSelect
            id={delayId}
            value={monitorDebounceMs}
            choices={delays}
            label={label}
            onChange={(text) => {
              settings.save("monitorDebounceMs", parseDebounceSetting(text), saveFailed);
            }}
          />
        </Row>
        <Row
          label={t("settings.scanning.threads")}
          hint={t("settings.scanning.threadsHint")}
          labelFor={threadsId}
        >
          <CountSelect
            id={threadsId}
            value={scanThreads}
            choices={threads}
            label={label}
            onChange={(text) => {
              settings.save("scanThreads", parseThreadsSetting(text), saveFailed);
            }}
          />
        </Row>
      </div>
    </Card>
  );
}

function DataCard() {
  const t = useTranslate();
  const dataDir = useAppStore((s) => s.info?.data_dir ?? "");
  return (
    <Card title={t("settings.data.title")}>
      <p className="text-sm text-fg">{t("settings.data.location")}</p>
      <p className="mt-0.5 text-xs text-fg-muted">{t("settings.data.locationHint")}</p>
      <p className="qvn-mono mt-3 rounded-lg border border-line bg-surface-2 px-3 py-2 text-xs break-all text-fg select-text">
        {dataDir !== "" ? dataDir : t("settings.data.unknown")}
      </p>
    </Card>
  );
}

function DangerZone() {
  const t = useTranslate();
  const scanning = useAppStore((s) => s.scan.running);
  const demo = useAppStore((s) => s.info?.demo ?? false);
  const [open, setOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);

  const purge = async () => {
    setDeleting(true);
    const store = appStore.getState();
    try {
      await backend.purgeData();
    } catch (e) {
      store.toast(t("settings.danger.failed", { error: errorText(e) }), "error");
      setDeleting(false);
      return;
    }
    // Kept on this device, not in the database: the ticks of each secret's remediation checklist
    // and what the scans behind the results looked for, both only of the mode whose data went.
    clearChecklists(demo);
    store.forgetNarrowing();
    await store.refresh();
    setOpen(false);
    setDeleting(false);
    store.toast(t("settings.danger.done"), "success");
  };

  const close = () => {
    if (!deleting) setOpen(false);
  };

  return (
    <section className="rounded-2xl border border-critical/40 bg-critical/5 p-5">
      <h2 className="text-sm font-semibold text-critical">{t("settings.danger.title")}</h2>
      <p className="mt-1 text-sm text-fg-muted">{t("settings.danger.body")}</p>
      <p className="mt-1 text-sm text-fg-muted">{t("settings.danger.sourcesUntouched")}</p>
      <Button
        className="mt-4"
        variant="danger"
        icon={Trash2}
        disabled={scanning}
        onClick={() => {
          setOpen(true);
        }}
      >
        {t("settings.danger.button")}
      </Button>
      {scanning && <p className="mt-2 text-xs text-fg-muted">{t("settings.danger.busy")}</p>}
      <Modal
        open={open}
        onClose={close}
        title={t("settings.danger.confirmTitle")}
        footer={
          <>
            <Button variant="ghost" disabled={deleting} onClick={close}>
              {t("actions.cancel")}
            </Button>
            <Button
              variant="danger"
              icon={Trash2}
              loading={deleting}
              disabled={deleting || scanning}
              onClick={() => void purge()}
            >
              {t("settings.danger.confirm")}
            </Button>
          </>
        }
      >
        <div className="space-y-3">
          <p className="text-sm text-fg">{t("settings.danger.confirmBody")}</p>
          {scanning && <Callout tone="warn">{t("settings.danger.busy")}</Callout>}
          {demo && <Callout tone="warn">{t("settings.danger.demoScope")}</Callout>}
          <Callout tone="success">{t("settings.danger.sourcesUntouched")}</Callout>
          <Callout tone="warn">{t("settings.danger.secureDelete")}</Callout>
        </div>
      </Modal>
    </section>
  );
}
