// Privacy Center: possible personal, financial and infrastructure data by kind and by rule, with
// guidance on handling it. Figures and rows open the Findings page filtered accordingly.
import { Banknote, Fingerprint, Server, UserSearch, UserRound } from "lucide-react";
import { useMemo } from "react";
import { Button, Callout, Card, EmptyState, PageHeader, StatCard } from "../../components";
import { formatNumber } from "../../i18n/format";
import { useLang, useTranslate } from "../../i18n/hooks";
import {
  AnalysisSkeleton,
  ErrorCallout,
  ScanEmptyState,
  useSnapshotState,
} from "../../shared/pageStates";
import { appStore, useAppStore, type FindingsLink } from "../../store/store";
import { kindLink, PRIVACY_LINK, privacyView, ruleLink } from "./model";
import { GuidanceCard, MethodCard } from "./parts/Guidance";
import { RuleList } from "./parts/RuleList";

const KIND_ICONS = { personal: UserRound, financial: Banknote, infrastructure: Server } as const;
const SHOWN_KINDS = ["personal", "financial", "infrastructure"] as const;

function goFindings(link: FindingsLink) {
  appStore.getState().goFindings(link.filter, link.view);
}

function startPrivacyScan() {
  void appStore.getState().startScan({ mode: "privacy" });
}

function Caveat() {
  const t = useTranslate();
  return (
    <Callout tone="warn">
      <strong>{t("privacy.caveat.title")}</strong> {t("privacy.caveat.body")}
    </Callout>
  );
}

export default function PrivacyPage() {
  const t = useTranslate();
  const lang = useLang();
  const { snapshot, loadError, state } = useSnapshotState();
  const running = useAppStore((s) => s.scan.running);
  const view = useMemo(() => (snapshot ? privacyView(snapshot) : null), [snapshot]);

  if (state === "loading") return <AnalysisSkeleton label={t("misc.loading")} />;
  if (!snapshot || !view) {
    return (
      <ErrorCallout
        message={loadError && loadError !== "backend" ? loadError : t("misc.backendUnavailable")}
      />
    );
  }

  const scanButton = (variant: "primary" | "secondary") => (
    <Button
      variant={variant}
      icon={UserSearch}
      loading={running}
      disabled={running}
      onClick={startPrivacyScan}
    >
      {t("privacy.scan")}
    </Button>
  );

  if (snapshot.last_run === null && snapshot.findings.length === 0) {
    return (
      <div className="space-y-5">
        <PageHeader icon={UserSearch} title={t("privacy.title")} subtitle={t("privacy.subtitle")} />
        <Caveat />
        <ScanEmptyState
          icon={UserSearch}
          title={t("privacy.noScan.title")}
          body={t("privacy.noScan.body")}
          mode="privacy"
          actionLabel={t("privacy.scan")}
        />
        <div className="grid gap-5 lg:grid-cols-2">
          <GuidanceCard />
          <MethodCard />
        </div>
      </div>
    );
  }

  const unique = (n: number) => t("privacy.stat.unique", { n });
  const other = view.kinds.other.findings;

  return (
    <div className="space-y-5">
      <PageHeader
        icon={UserSearch}
        title={t("privacy.title")}
        subtitle={t("privacy.subtitle")}
        actions={scanButton("primary")}
      />
      <Caveat />
      <div className="grid grid-cols-2 gap-4 xl:grid-cols-4">
        <StatCard
          label={t("privacy.stat.total")}
          value={formatNumber(view.total, lang)}
          hint={unique(view.unique)}
          icon={Fingerprint}
          tone="var(--qvn-accent)"
          onClick={
            view.total > 0
              ? () => {
                  goFindings(PRIVACY_LINK);
                }
              : undefined
          }
        />
        {SHOWN_KINDS.map((kind) => {
          const summary = view.kinds[kind];
          return (
            <StatCard
              key={kind}
              label={t(`privacy.kind.${kind}`)}
              value={formatNumber(summary.findings, lang)}
              hint={unique(summary.unique)}
              icon={KIND_ICONS[kind]}
              tone="var(--qvn-sky)"
              onClick={
                summary.findings > 0
                  ? () => {
                      goFindings(kindLink(kind, summary));
                    }
                  : undefined
              }
            />
          );
        })}
      </div>
      {other > 0 && (
        <button
          type="button"
          className="text-sm text-accent underline-offset-2 hover:underline"
          onClick={() => {
            goFindings(PRIVACY_LINK);
          }}
        >
          {t("privacy.stat.other", { n: other })}
        </button>
      )}
      <div className="grid gap-5 2xl:grid-cols-12">
        <div className="2xl:col-span-7">
          <Card title={t("privacy.list.title")} subtitle={t("privacy.list.subtitle")}>
            {view.groups.length === 0 ? (
              <EmptyState
                icon={UserSearch}
                title={t("privacy.empty.title")}
                body={t("privacy.empty.body")}
                action={scanButton("secondary")}
              />
            ) : (
              <RuleList
                groups={view.groups}
                onOpen={(g) => {
                  goFindings(ruleLink(g));
                }}
              />
            )}
          </Card>
        </div>
        <div className="flex flex-col gap-5 2xl:col-span-5">
          <GuidanceCard />
          <MethodCard />
        </div>
      </div>
    </div>
  );
}
