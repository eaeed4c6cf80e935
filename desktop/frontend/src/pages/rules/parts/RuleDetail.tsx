// The detail panel of the selected rule, and the flags of a rule as tags.
import { ListFilter } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Callout, Card, SeverityBadge, Tag, visibleText } from "../../../components";
import { categoryLabel } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import type { RuleInfo } from "../../../ipc/types";
import { appStore } from "../../../store/store";
import { builtinFile, isCustomRule, validatorName } from "../model";

export function RuleFlags({ rule }: { rule: RuleInfo }) {
  const t = useTranslate();
  return (
    <>
      {rule.privacy && <Tag tone="sky">{t("rules.flag.privacy")}</Tag>}
      {rule.deep_only && <Tag tone="warn">{t("rules.flag.deep")}</Tag>}
      {isCustomRule(rule) && <Tag tone="accent">{t("rules.flag.custom")}</Tag>}
    </>
  );
}

function Field({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <div>
      <dt className="text-[11px] font-medium tracking-wider text-fg-subtle uppercase">{label}</dt>
      <dd className="mt-1 text-sm text-fg">
        {children}
        {hint !== undefined && <p className="mt-1 text-xs text-fg-muted">{hint}</p>}
      </dd>
    </div>
  );
}

const CHIP =
  "qvn-mono inline-block rounded border border-line bg-surface-2 px-1.5 text-[11px] text-fg-muted";

export function RuleDetail({ rule }: { rule: RuleInfo | undefined }) {
  const t = useTranslate();
  const lang = useLang();

  if (rule === undefined) {
    return (
      <Card title={t("rules.detail.title")}>
        <p className="text-sm text-fg-muted">{t("rules.detail.empty")}</p>
      </Card>
    );
  }
  const file = builtinFile(rule.origin);
  const validator = validatorName(rule);
  return (
    <Card aria-label={t("rules.detail.title")}>
      <div className="flex flex-wrap items-center gap-1.5">
        <SeverityBadge severity={rule.severity} />
        <Tag>{categoryLabel(lang, rule.category)}</Tag>
        <RuleFlags rule={rule} />
      </div>
      <h3 className="mt-3 text-base font-semibold text-fg">{visibleText(rule.name)}</h3>
      {rule.description !== "" && (
        <p className="mt-1 text-sm whitespace-pre-wrap text-fg-muted">
          {visibleText(rule.description)}
        </p>
      )}
      <dl className="mt-4 space-y-4">
        <Field label={t("rules.detail.id")}>
          <span className="qvn-mono break-all">{visibleText(rule.id)}</span>
        </Field>
        <Field label={t("rules.detail.regex")} hint={t("rules.detail.regexHint")}>
          {/* A focusable region, so that a long pattern can be scrolled with the keyboard. */}
          <pre
            role="region"
            // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex -- scrolled by keyboard
            tabIndex={0}
            aria-label={t("rules.detail.regex")}
            className="qvn-mono max-h-40 overflow-auto [font-variant-ligatures:none] rounded-lg border border-line bg-surface-2 p-2.5 text-xs break-all whitespace-pre-wrap text-sky"
          >
            {visibleText(rule.regex)}
          </pre>
        </Field>
        <Field
          label={t("rules.detail.keywords")}
          hint={rule.keywords.length > 0 ? t("rules.detail.keywordsHint") : undefined}
        >
          {rule.keywords.length > 0 ? (
            <span className="flex flex-wrap gap-1">
              {rule.keywords.map((k) => (
                <span key={k} className={CHIP}>
                  {visibleText(k)}
                </span>
              ))}
            </span>
          ) : (
            <span className="text-fg-muted">{t("rules.detail.noKeywords")}</span>
          )}
        </Field>
        <Field label={t("rules.detail.confidence")} hint={t("rules.detail.confidenceHint")}>
          <span className="tabular-nums">{rule.confidence} / 100</span>
        </Field>
        <Field label={t("rules.detail.validator")} hint={t("rules.detail.validatorHint")}>
          {validator ?? t("rules.validator.none")}
        </Field>
        {rule.remediation !== "" && (
          <Field label={t("rules.detail.remediation")}>
            <span className="qvn-mono">{rule.remediation}</span>
          </Field>
        )}
        <Field label={t("rules.detail.origin")}>
          {file !== null ? (
            t("rules.detail.builtin", { file })
          ) : (
            <span className="qvn-mono break-all">{visibleText(rule.origin)}</span>
          )}
        </Field>
      </dl>
      <div className="mt-4 space-y-2">
        {rule.privacy && <Callout>{t("rules.detail.privacyNote")}</Callout>}
        {rule.deep_only && <Callout tone="warn">{t("rules.detail.deepNote")}</Callout>}
      </div>
      <Button
        className="mt-4 w-full"
        icon={ListFilter}
        onClick={() => {
          appStore.getState().goFindings({ ruleId: rule.id });
        }}
      >
        {t("rules.detail.showFindings")}
      </Button>
    </Card>
  );
}
