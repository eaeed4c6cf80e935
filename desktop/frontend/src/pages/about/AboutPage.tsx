// The About page: the product, its facts from the running program, what it cannot do, and the
// open-source components it is built on.
import {
  Bot,
  CloudOff,
  FileLock2,
  HardDrive,
  Info,
  ScanSearch,
  WifiOff,
  type LucideIcon,
} from "lucide-react";
import type { ReactNode } from "react";
import { Card, Logo, PageHeader, Tag } from "../../components";
import { formatNumber } from "../../i18n/format";
import { useLang, useTranslate } from "../../i18n/hooks";
import { useAppStore } from "../../store/store";
import { COMPONENT_TABLES, type ComponentTable } from "./components";

const LIMITATIONS = [
  ["l1", ScanSearch],
  ["l2", Bot],
  ["l3", WifiOff],
  ["l4", CloudOff],
  ["l5", FileLock2],
  ["l6", HardDrive],
] as const satisfies readonly (readonly [string, LucideIcon])[];

export default function AboutPage() {
  const t = useTranslate();
  return (
    <div className="mx-auto max-w-[1024px] space-y-4">
      <PageHeader icon={Info} title={t("about.title")} />
      <section className="qvn-card qvn-glow p-6">
        <div className="flex flex-wrap items-center gap-6">
          <Logo className="h-32 w-auto shrink-0 text-fg" />
          <div className="min-w-0 flex-1">
            <h2 className="text-2xl font-semibold tracking-tight text-fg">{t("about.name")}</h2>
            <p className="mt-1 text-sm font-medium text-accent">{t("about.category")}</p>
            <p className="mt-3 text-sm text-fg-muted">{t("about.poweredBy")}</p>
            <p className="mt-1 text-sm text-fg-muted">{t("about.privacy")}</p>
          </div>
        </div>
        <hr className="my-5 border-line" />
        <p className="text-center text-base text-fg italic">“{t("app.tagline")}”</p>
      </section>
      <FactsCard />
      <Card title={t("about.limitations.title")}>
        <ul className="grid gap-3 md:grid-cols-2">
          {LIMITATIONS.map(([key, Icon]) => (
            <li key={key} className="flex gap-3 text-sm text-fg-muted">
              <Icon size={18} aria-hidden="true" className="mt-0.5 shrink-0 text-medium" />
              <span>{t(`about.limitations.${key}`)}</span>
            </li>
          ))}
        </ul>
      </Card>
      <Card title={t("about.components.title")} subtitle={t("about.components.subtitle")}>
        <div className="grid gap-6 lg:grid-cols-2">
          {COMPONENT_TABLES.map((table) => (
            <ComponentsTable key={table.part} table={table} />
          ))}
        </div>
        <p className="mt-4 text-xs text-fg-subtle">{t("about.components.more")}</p>
      </Card>
    </div>
  );
}

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-baseline justify-between gap-4 py-2">
      <dt className="text-sm text-fg-muted">{label}</dt>
      <dd className="text-right text-sm text-fg">{children}</dd>
    </div>
  );
}

function FactsCard() {
  const t = useTranslate();
  const lang = useLang();
  const info = useAppStore((s) => s.info);
  const dash = "—";
  return (
    <Card title={t("about.facts.title")}>
      <dl className="grid gap-x-10 divide-line md:grid-cols-2 [&>div]:border-b [&>div]:border-line">
        <Fact label={t("about.facts.version")}>
          <span className="qvn-mono">{info?.version ?? dash}</span>
        </Fact>
        <Fact label={t("about.facts.rulesVersion")}>
          <span className="qvn-mono">{info?.rules_version ?? dash}</span>
        </Fact>
        <Fact label={t("about.facts.rules")}>{info ? formatNumber(info.rules, lang) : dash}</Fact>
        <Fact label={t("about.facts.license")}>{t("about.facts.licenseValue")}</Fact>
        <Fact label={t("about.facts.platform")}>
          <span className="qvn-mono">{info?.platform ?? dash}</span>
        </Fact>
        <Fact label={t("about.facts.mode")}>
          {info?.demo ? (
            <Tag tone="warn">{t("about.facts.modeDemo")}</Tag>
          ) : (
            t("about.facts.modeReal")
          )}
        </Fact>
        <Fact label={t("about.facts.network")}>
          <Tag tone="success">{t("about.facts.networkValue")}</Tag>
        </Fact>
      </dl>
      <p className="mt-3 text-xs text-fg-muted">{t("about.websiteNote")}</p>
    </Card>
  );
}

function ComponentsTable({ table }: { table: ComponentTable }) {
  const t = useTranslate();
  const caption =
    table.part === "engine"
      ? t("about.components.engine", { language: table.language })
      : t("about.components.interface", { language: table.language });
  return (
    // A table wider than the card scrolls sideways: the keyboard reaches it by Tab.
    // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex
    <div role="region" aria-label={caption} tabIndex={0} className="min-w-0 overflow-x-auto">
      <table className="w-full text-left text-sm">
        <caption className="mb-2 text-left text-xs font-semibold tracking-wider text-fg-subtle uppercase">
          {caption}
        </caption>
        <thead className="text-[11px] tracking-wider text-fg-subtle uppercase">
          <tr className="border-b border-line">
            <th scope="col" className="py-2 pr-3 font-medium">
              {t("about.components.component")}
            </th>
            <th scope="col" className="py-2 pr-3 font-medium">
              {t("about.components.purpose")}
            </th>
            <th scope="col" className="py-2 font-medium">
              {t("about.components.license")}
            </th>
          </tr>
        </thead>
        <tbody>
          {table.rows.map((row) => (
            <tr key={row.name} className="border-b border-line last:border-b-0 align-top">
              <td className="py-2 pr-3 font-medium text-fg">{row.name}</td>
              <td className="py-2 pr-3 text-fg-muted">{t(`about.components.uses.${row.use}`)}</td>
              <td className="qvn-mono py-2 text-xs text-fg-muted">{row.license}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
