// The first two steps: what the product does, and how it treats your data.
import {
  FlaskConical,
  Lock,
  Search,
  ServerOff,
  ShieldCheck,
  Sparkles,
  TriangleAlert,
  Wrench,
  FileLock2,
} from "lucide-react";
import { Button, Logo, Tag } from "../../../components";
import { useTranslate } from "../../../i18n/hooks";
import { Panel, StepHeading } from "./StepHeading";

export function WelcomeStep({
  demoBusy,
  onStart,
  onDemo,
}: {
  demoBusy: boolean;
  onStart: () => void;
  onDemo: () => void;
}) {
  const t = useTranslate();
  const panels = [
    { icon: Search, title: t("onboarding.welcome.p1Title"), body: t("onboarding.welcome.p1") },
    { icon: Sparkles, title: t("onboarding.welcome.p2Title"), body: t("onboarding.welcome.p2") },
    { icon: Wrench, title: t("onboarding.welcome.p3Title"), body: t("onboarding.welcome.p3") },
  ];
  return (
    <div>
      <div className="flex flex-col items-center gap-8 md:flex-row">
        <div className="ob-emblem" data-active="true">
          <span className="ob-emblem-ring" />
          <span className="ob-emblem-ring" />
          <span className="ob-emblem-ring" />
          <span className="ob-sweep" />
          <Logo className="relative size-24" />
        </div>
        <div className="min-w-0">
          <StepHeading eyebrow={t("onboarding.welcome.eyebrow")} title={t("app.name")} />
          <p className="-mt-4 text-sm font-medium text-fg-muted">{t("app.category")}</p>
          <p className="mt-2 bg-gradient-to-r from-accent-strong to-sky bg-clip-text text-lg font-semibold text-transparent">
            {t("app.tagline")}
          </p>
        </div>
      </div>
      <section className="mt-8">
        <h2 className="text-base font-semibold text-fg">{t("onboarding.welcome.visionTitle")}</h2>
        <p className="mt-2 text-sm leading-relaxed text-fg-muted">
          {t("onboarding.welcome.vision")}
        </p>
      </section>
      <div className="ob-stagger mt-6 grid gap-3 md:grid-cols-3">
        {panels.map(({ icon: Icon, title, body }) => (
          <Panel key={title}>
            <Icon size={18} aria-hidden="true" className="text-accent" />
            <p className="mt-2 font-semibold text-fg">{title}</p>
            <p className="mt-1 text-sm text-fg-muted">{body}</p>
          </Panel>
        ))}
      </div>
      <div className="mt-8 flex flex-wrap items-center gap-3">
        <Button variant="primary" size="lg" disabled={demoBusy} onClick={onStart}>
          {t("onboarding.welcome.start")}
        </Button>
        <Button
          size="lg"
          icon={FlaskConical}
          loading={demoBusy}
          disabled={demoBusy}
          onClick={onDemo}
        >
          {demoBusy ? t("onboarding.welcome.demoStarting") : t("onboarding.welcome.demo")}
          <Tag tone="warn">{t("demo.badge")}</Tag>
        </Button>
      </div>
      <p className="mt-3 max-w-2xl text-xs text-fg-muted">{t("onboarding.welcome.demoHint")}</p>
    </div>
  );
}

export function PrivacyStep() {
  const t = useTranslate();
  const promises = [
    { icon: ServerOff, title: t("onboarding.privacy.p1Title"), body: t("onboarding.privacy.p1") },
    { icon: Lock, title: t("onboarding.privacy.p2Title"), body: t("onboarding.privacy.p2") },
    { icon: FileLock2, title: t("onboarding.privacy.p3Title"), body: t("onboarding.privacy.p3") },
  ];
  return (
    <div>
      <StepHeading
        eyebrow={t("onboarding.privacy.eyebrow")}
        title={t("onboarding.privacy.title")}
        lead={t("onboarding.privacy.lead")}
      />
      <div className="ob-stagger grid gap-3 md:grid-cols-2">
        {promises.map(({ icon: Icon, title, body }) => (
          <Panel key={title}>
            <p className="flex items-center gap-2 font-semibold text-fg">
              <Icon size={18} aria-hidden="true" className="text-accent" />
              {title}
            </p>
            <p className="mt-1.5 text-sm text-fg-muted">{body}</p>
          </Panel>
        ))}
        <Panel>
          <p className="flex items-center gap-2 font-semibold text-medium">
            <TriangleAlert size={18} aria-hidden="true" />
            {t("onboarding.privacy.p4Title")}
          </p>
          <p className="mt-1.5 text-sm text-fg-muted">{t("onboarding.privacy.p4")}</p>
        </Panel>
      </div>
      <p className="mt-4 flex items-center gap-2 text-xs text-fg-subtle">
        <ShieldCheck size={14} aria-hidden="true" />
        {t("misc.localOnly")}
      </p>
    </div>
  );
}
