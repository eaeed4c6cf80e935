// The first-run setup: seven steps from what the product does to a first security overview,
// shown instead of the application until the user finishes or skips it.
import "../../styles/onboarding.css";
import { Check, Languages, Monitor, Moon, Sun, WifiOff } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Button, Kbd, Logo, SegmentedControl, Tag, joinClasses } from "../../components";
import { useTranslate } from "../../i18n/hooks";
import type { Lang } from "../../i18n/translate";
import type { ScanFinished, ScanMode, ScanOptions } from "../../ipc/types";
import { resultsNarrowing } from "../../shared/findings";
import { buildScanOptions, selectionTotals } from "../../shared/scanSetup/parts";
import { useScanSetup } from "../../shared/scanSetup/useScanSetup";
import { appStore, resultsPhase, useAppStore, type Theme } from "../../store/store";
import {
  FIRST_STEP,
  LAST_STEP,
  ONBOARDING_CATEGORIES,
  ONBOARDING_STEPS,
  SCAN_STEP,
  categoriesOption,
  moveTo,
  scanPhase,
  stepEnabled,
  stepForKey,
  type StepState,
} from "./model";
import { PrivacyStep, WelcomeStep } from "./parts/IntroSteps";
import { OverviewStep } from "./parts/OverviewStep";
import { ScanStep } from "./parts/ScanStep";
import { SetupToasts } from "./parts/SetupToasts";
import { DiscoveryStep, PreferencesStep, SelectionStep } from "./parts/SourceSteps";

function finish() {
  const store = appStore.getState();
  store.setOnboarded(true);
  store.navigate("overview");
}

function review() {
  const store = appStore.getState();
  store.setOnboarded(true);
  store.goFindings({});
}

export default function OnboardingPage() {
  const t = useTranslate();
  const setup = useScanSetup();
  const lang = useAppStore((s) => s.lang);
  const theme = useAppStore((s) => s.theme);
  const scan = useAppStore((s) => s.scan);
  const snapshot = useAppStore((s) => s.snapshot);
  const demoOn = useAppStore((s) => s.info?.demo === true);
  const remembered = useAppStore((s) => s.narrowed);
  const resultsLoading = useAppStore((s) => resultsPhase(s) !== null);

  const [steps, setSteps] = useState<StepState>(FIRST_STEP);
  const [mode, setMode] = useState<ScanMode>("full");
  const [categories, setCategories] = useState<string[]>([...ONBOARDING_CATEGORIES]);
  const [demoBusy, setDemoBusy] = useState(false);
  const [autoStart, setAutoStart] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  // undefined until this page starts a scan; then the last finished payload at that moment.
  const [baseline, setBaseline] = useState<ScanFinished | null | undefined>(undefined);
  const main = useRef<HTMLElement>(null);

  const busy = scan.running || demoBusy;
  const step = ONBOARDING_STEPS[steps.current] ?? "welcome";
  const sources = useMemo(() => setup.sources ?? [], [setup.sources]);
  const totals = useMemo(
    () => selectionTotals(setup.selection, sources, mode),
    [setup.selection, sources, mode],
  );
  const options = useMemo(
    () =>
      buildScanOptions(setup.selection, sources, mode, {
        threads: setup.threads,
        categories: categoriesOption(categories),
      }),
    [setup.selection, sources, mode, setup.threads, categories],
  );
  const phase = scanPhase(scan, baseline);

  const go = useCallback(
    (target: number) => {
      setSteps((s) => moveTo(s, target, busy));
    },
    [busy],
  );

  const current = steps.current;
  useEffect(() => {
    if (main.current) main.current.scrollTop = 0;
  }, [current]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = stepForKey(e, steps.current, busy);
      if (target === null) return;
      e.preventDefault();
      go(target);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
    };
  }, [steps, busy, go]);

  const startWith = useCallback((chosen: ScanOptions | null) => {
    if (!chosen || appStore.getState().scan.running) return;
    setCancelling(false);
    setBaseline(appStore.getState().scan.last);
    void appStore.getState().startScan(chosen);
  }, []);
  const startScan = useCallback(() => {
    startWith(options);
  }, [options, startWith]);
  // After a scan that looked for part of everything: every category, and a full scan instead of
  // one for personal data only, from the scan step.
  const scanEverything = () => {
    const wide = mode === "privacy" ? "full" : mode;
    setMode(wide);
    setCategories([...ONBOARDING_CATEGORIES]);
    go(SCAN_STEP);
    startWith(buildScanOptions(setup.selection, sources, wide, { threads: setup.threads }));
  };

  // After the demo switch: start the first scan once the scan step shows, the demo's sources have
  // given options and no scan runs. Started from a settled promise, outside the effect's own pass.
  useEffect(() => {
    if (!autoStart || step !== "scan" || !options || scan.running) return;
    let live = true;
    void Promise.resolve().then(() => {
      if (!live) return;
      setAutoStart(false);
      startScan();
    });
    return () => {
      live = false;
    };
  }, [autoStart, step, options, scan.running, startScan]);

  const cancel = () => {
    setCancelling(true);
    void appStore.getState().cancelScan();
  };

  const exploreDemo = async () => {
    setDemoBusy(true);
    await appStore.getState().setDemo(true);
    const on = appStore.getState().info?.demo === true;
    // The demo homes must be discovered before the first scan can be built from them.
    if (on) await setup.reload();
    setDemoBusy(false);
    if (on) {
      setSteps((s) => ({
        current: SCAN_STEP,
        furthest: Math.max(s.furthest, SCAN_STEP),
        dir: "forward",
      }));
      setAutoStart(true);
    }
  };

  const next = () => {
    if (steps.current === LAST_STEP) finish();
    else go(steps.current + 1);
  };
  const scanSettled = phase === "done" || phase === "cancelled";
  const nextLabel =
    step === "welcome"
      ? t("onboarding.welcome.start")
      : step === "privacy"
        ? t("onboarding.privacy.agree")
        : step === "scan"
          ? scanSettled
            ? t("onboarding.scan.viewResults")
            : t("actions.skip")
          : step === "overview"
            ? t("onboarding.overview.cta")
            : t("actions.next");
  const stepOf = t("onboarding.stepOf", { n: steps.current + 1, total: ONBOARDING_STEPS.length });

  return (
    <div className="ob-root flex h-full text-fg">
      <div className="ob-backdrop" aria-hidden="true" />
      <aside className="hidden w-[292px] shrink-0 flex-col border-r border-line p-6 lg:flex">
        <div className="flex items-center gap-3">
          <Logo className="size-9" />
          <div>
            <p className="font-semibold text-fg">{t("app.name")}</p>
            <p className="text-xs text-fg-muted">{t("onboarding.title")}</p>
          </div>
        </div>
        <nav aria-label={t("onboarding.stepper")} className="mt-8 flex-1">
          <ol>
            {ONBOARDING_STEPS.map((s, i) => {
              const done = i < steps.current;
              const current = i === steps.current;
              return (
                <li key={s} className="relative pb-5 last:pb-0">
                  {i < LAST_STEP && (
                    <span
                      aria-hidden="true"
                      className={joinClasses(
                        "absolute top-8 left-[15px] h-[calc(100%-28px)] w-px",
                        done ? "bg-accent" : "bg-line",
                      )}
                    />
                  )}
                  <button
                    type="button"
                    disabled={!stepEnabled(i, steps, busy)}
                    aria-current={current ? "step" : undefined}
                    onClick={() => {
                      go(i);
                    }}
                    className="flex w-full items-center gap-3 rounded-lg text-left text-sm disabled:cursor-default"
                  >
                    <span
                      className={joinClasses(
                        "flex size-8 shrink-0 items-center justify-center rounded-full border text-xs font-semibold",
                        current
                          ? "border-accent bg-accent text-[#04201d]"
                          : done
                            ? "border-accent text-accent"
                            : "border-line text-fg-subtle",
                      )}
                    >
                      {done ? <Check size={14} aria-hidden="true" /> : i + 1}
                    </span>
                    <span
                      className={
                        current ? "font-semibold text-fg" : done ? "text-fg" : "text-fg-muted"
                      }
                    >
                      {t(`onboarding.steps.${s}`)}
                      {(current || done) && (
                        <span className="sr-only">
                          {" "}
                          ({current ? t("onboarding.stepCurrent") : t("onboarding.stepDone")})
                        </span>
                      )}
                    </span>
                  </button>
                </li>
              );
            })}
          </ol>
        </nav>
        <p className="flex items-center gap-2 text-xs text-fg-subtle">
          <WifiOff size={14} aria-hidden="true" />
          {t("misc.localOnly")}
        </p>
      </aside>

      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex flex-wrap items-center justify-between gap-3 border-b border-line px-6 py-3">
          <div className="flex items-center gap-3">
            <p aria-live="polite" className="text-sm text-fg-muted">
              {stepOf}
              <span className="lg:hidden"> · {t(`onboarding.steps.${step}`)}</span>
            </p>
            {demoOn && <Tag tone="warn">{t("demo.badge")}</Tag>}
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <SegmentedControl<Lang>
              label={t("onboarding.language")}
              value={lang}
              onChange={(l) => {
                appStore.getState().setLang(l);
              }}
              options={[
                { value: "en", label: "EN", icon: Languages },
                { value: "nl", label: "NL" },
              ]}
            />
            <SegmentedControl<Theme>
              label={t("onboarding.theme")}
              value={theme}
              onChange={(v) => {
                appStore.getState().setTheme(v);
              }}
              options={[
                { value: "dark", label: t("theme.dark"), icon: Moon },
                { value: "light", label: t("theme.light"), icon: Sun },
                { value: "system", label: t("theme.system"), icon: Monitor },
              ]}
            />
            {steps.current < LAST_STEP && (
              <Button
                variant="ghost"
                size="sm"
                title={t("onboarding.skipHint")}
                disabled={demoBusy}
                onClick={finish}
              >
                {t("onboarding.skip")}
              </Button>
            )}
          </div>
        </header>
        <div className="h-0.5 bg-line">
          <div
            className="h-0.5 bg-accent transition-[width] duration-300"
            style={{ width: `${((steps.current + 1) / ONBOARDING_STEPS.length) * 100}%` }}
          />
        </div>

        <main ref={main} className="min-h-0 flex-1 overflow-y-auto px-6 py-8">
          <div
            key={steps.current}
            className="ob-step mx-auto w-full max-w-[920px]"
            data-dir={steps.dir}
          >
            {step === "welcome" && (
              <WelcomeStep
                demoBusy={demoBusy}
                onStart={() => {
                  go(1);
                }}
                onDemo={() => void exploreDemo()}
              />
            )}
            {step === "privacy" && <PrivacyStep />}
            {step === "discovery" && <DiscoveryStep setup={setup} />}
            {step === "selection" && <SelectionStep setup={setup} totals={totals} />}
            {step === "preferences" && (
              <PreferencesStep
                mode={mode}
                onMode={setMode}
                categories={categories}
                onCategories={setCategories}
                setup={setup}
              />
            )}
            {step === "scan" && (
              <ScanStep
                phase={phase}
                scan={scan}
                cancelling={cancelling}
                demo={demoOn}
                mode={mode}
                totals={totals}
                options={options}
                onStart={startScan}
                onCancel={cancel}
                onResults={() => {
                  go(SCAN_STEP + 1);
                }}
              />
            )}
            {step === "overview" && (
              <OverviewStep
                snapshot={snapshot}
                narrowing={
                  snapshot === null ? null : resultsNarrowing(snapshot, remembered, sources)
                }
                resultsLoading={resultsLoading}
                onFinish={finish}
                onReview={review}
                onScanAgain={() => {
                  go(SCAN_STEP);
                  startScan();
                }}
                onScanEverything={scanEverything}
              />
            )}
          </div>
        </main>

        <footer className="flex items-center justify-between gap-3 border-t border-line px-6 py-3">
          <Button
            variant="ghost"
            disabled={steps.current === 0 || busy}
            onClick={() => {
              go(steps.current - 1);
            }}
          >
            {t("actions.back")}
          </Button>
          <p className="hidden items-center gap-1.5 text-xs text-fg-subtle lg:flex">
            <Kbd>←</Kbd>
            <Kbd>→</Kbd>
            {t("onboarding.keyboard")}
          </p>
          <Button
            variant={step === "scan" && !scanSettled ? "secondary" : "primary"}
            disabled={busy}
            onClick={next}
          >
            {nextLabel}
          </Button>
        </footer>
      </div>
      <SetupToasts />
    </div>
  );
}
