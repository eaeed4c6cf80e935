// The exceptions: the stored list with a remove button per row, and the form that adds one.
import { Plus, Trash2 } from "lucide-react";
import { useId, useState, type SyntheticEvent } from "react";
import {
  Button,
  Callout,
  Card,
  DateField,
  EmptyState,
  IconButton,
  SegmentedControl,
  Skeleton,
  Tag,
  TextField,
  joinClasses,
  visibleText,
  type TagTone,
} from "../../../components";
import { formatDate } from "../../../i18n/format";
import { useLang, useTranslate } from "../../../i18n/hooks";
import { backend, errorText } from "../../../ipc/client";
import type { ExceptionEntry } from "../../../ipc/types";
import { appStore } from "../../../store/store";
import {
  EXCEPTION_KINDS,
  EXCEPTION_REASON_MAX,
  EXCEPTION_VALUE_MAX,
  exceptionProblem,
  exceptionValue,
  isExpired,
  type ExceptionKind,
} from "../model";
import { useMounted, useReply } from "../../../shared/useReply";

const KIND_TONES: Record<ExceptionKind, TagTone> = {
  fingerprint: "accent",
  rule: "sky",
  path: "neutral",
};

const LABEL = "mb-1.5 block text-xs font-medium text-fg-muted";

function inputLook(invalid: boolean): string {
  return joinClasses(
    "h-9 w-full rounded-lg border bg-surface-2 px-3 text-sm text-fg outline-none",
    // A refused value keeps its red border while it holds the focus.
    invalid ? "border-critical" : "border-line focus:border-accent",
  );
}

function isKind(kind: string): kind is ExceptionKind {
  return (EXCEPTION_KINDS as readonly string[]).includes(kind);
}

export function Exceptions() {
  const { reply: list, error: loadError, reload } = useReply(backend.exceptions);

  return (
    <div className="grid items-start gap-4 xl:grid-cols-[minmax(0,1fr)_380px]">
      <ExceptionList list={list} loadError={loadError} onChanged={reload} />
      <AddException onAdded={reload} />
    </div>
  );
}

function ExceptionList({
  list,
  loadError,
  onChanged,
}: {
  list: ExceptionEntry[] | null;
  loadError: string | null;
  onChanged: () => void;
}) {
  const t = useTranslate();
  const lang = useLang();
  const mounted = useMounted();
  const now = new Date();

  const remove = async (entry: ExceptionEntry) => {
    try {
      await backend.removeException(entry.id);
    } catch (e) {
      appStore.getState().toast(errorText(e), "error");
      return;
    }
    appStore.getState().toast(t("rules.exceptions.removed"), "success");
    if (mounted.current) onChanged();
    await appStore.getState().refresh();
  };

  let body;
  if (loadError !== null) body = <Callout tone="danger">{loadError}</Callout>;
  else if (list === null)
    body = (
      <div className="space-y-2" aria-busy="true">
        <Skeleton className="h-9 w-full" />
        <Skeleton className="h-9 w-full" />
      </div>
    );
  else if (list.length === 0)
    body = (
      <EmptyState title={t("rules.exceptions.empty")} body={t("rules.exceptions.emptyBody")} />
    );
  else
    body = (
      <div className="-mx-5 overflow-x-auto">
        <table className="w-full min-w-[640px] text-left text-sm">
          <caption className="sr-only">{t("rules.exceptions.caption")}</caption>
          <thead className="text-[11px] tracking-wider text-fg-subtle uppercase">
            <tr className="border-b border-line">
              <th scope="col" className="px-5 py-2 font-medium">
                {t("rules.exceptions.kind")}
              </th>
              <th scope="col" className="py-2 pr-3 font-medium">
                {t("rules.exceptions.value")}
              </th>
              <th scope="col" className="py-2 pr-3 font-medium">
                {t("rules.exceptions.reason")}
              </th>
              <th scope="col" className="py-2 pr-3 font-medium">
                {t("rules.exceptions.expires")}
              </th>
              <th scope="col" className="py-2 pr-3 font-medium">
                {t("rules.exceptions.created")}
              </th>
              <th scope="col" className="py-2 pr-5">
                <span className="sr-only">{t("rules.exceptions.remove")}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {list.map((entry) => {
              const expired = isExpired(entry, now);
              const value = visibleText(entry.value);
              return (
                <tr
                  key={entry.id}
                  className={joinClasses(
                    "border-b border-line last:border-b-0",
                    expired && "opacity-60",
                  )}
                >
                  <td className="px-5 py-2 align-top">
                    {isKind(entry.kind) ? (
                      <Tag tone={KIND_TONES[entry.kind]}>
                        {t(`rules.exceptions.kinds.${entry.kind}`)}
                      </Tag>
                    ) : (
                      <Tag>{entry.kind}</Tag>
                    )}
                  </td>
                  <td className="qvn-mono max-w-[260px] py-2 pr-3 align-top text-xs break-all">
                    {value}
                  </td>
                  <td className="py-2 pr-3 align-top whitespace-pre-wrap text-fg-muted">
                    {entry.reason === "" ? "—" : visibleText(entry.reason)}
                  </td>
                  <td className="py-2 pr-3 align-top whitespace-nowrap">
                    {entry.expires_at == null ? (
                      <span className="text-fg-muted">{t("rules.exceptions.never")}</span>
                    ) : (
                      <span className="flex flex-wrap items-center gap-1.5">
                        {formatDate(entry.expires_at, lang)}
                        {expired && <Tag tone="warn">{t("rules.exceptions.expired")}</Tag>}
                      </span>
                    )}
                  </td>
                  <td className="py-2 pr-3 align-top whitespace-nowrap text-fg-muted">
                    {formatDate(entry.created_at, lang)}
                  </td>
                  <td className="py-1 pr-5 text-right align-top">
                    <IconButton
                      icon={Trash2}
                      label={t("rules.exceptions.removeLabel", { value })}
                      title={t("rules.exceptions.remove")}
                      onClick={() => void remove(entry)}
                    />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    );

  return (
    <Card title={t("rules.exceptions.title")} subtitle={t("rules.exceptions.subtitle")}>
      {body}
    </Card>
  );
}

function AddException({ onAdded }: { onAdded: () => void }) {
  const t = useTranslate();
  const lang = useLang();
  const mounted = useMounted();
  const problemId = useId();
  const valueId = useId();
  const [kind, setKind] = useState<ExceptionKind>("fingerprint");
  const [value, setValue] = useState("");
  const [reason, setReason] = useState("");
  const [expiry, setExpiry] = useState("");
  // A date field holding text that is no date reports an empty value; it must not pass as "never".
  const [expiryUnreadable, setExpiryUnreadable] = useState(false);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);

  const problem = exceptionProblem(kind, value, expiryUnreadable ? "?" : expiry);
  const shownProblem = tried ? problem : null;

  const submit = async (e: SyntheticEvent) => {
    e.preventDefault();
    setTried(true);
    if (problem !== null || busy) return;
    setBusy(true);
    try {
      await backend.addException(
        kind,
        exceptionValue(kind, value),
        reason.trim(),
        expiry === "" ? null : expiry,
      );
    } catch (err) {
      appStore.getState().toast(t("rules.exceptions.failed", { error: errorText(err) }), "error");
      if (mounted.current) setBusy(false);
      return;
    }
    // An expiry that has already passed suppresses nothing: say so rather than that it does.
    if (expiry !== "" && isExpired({ expires_at: expiry }, new Date()))
      appStore.getState().toast(t("rules.exceptions.addedExpired"), "info");
    else appStore.getState().toast(t("rules.exceptions.added"), "success");
    if (mounted.current) {
      setValue("");
      setReason("");
      setExpiry("");
      setExpiryUnreadable(false);
      setTried(false);
      setBusy(false);
      onAdded();
    }
    await appStore.getState().refresh();
  };

  const valueInvalid = shownProblem !== null && shownProblem !== "expiry";
  return (
    <Card title={t("rules.exceptions.addTitle")}>
      <form noValidate onSubmit={(e) => void submit(e)} className="space-y-4">
        <div>
          <SegmentedControl<ExceptionKind>
            label={t("rules.exceptions.kind")}
            value={kind}
            onChange={(next) => {
              setKind(next);
              setTried(false);
            }}
            options={EXCEPTION_KINDS.map((k) => ({
              value: k,
              label: t(`rules.exceptions.kinds.${k}`),
            }))}
          />
          <p className="mt-2 text-xs text-fg-muted">{t(`rules.exceptions.kindHint.${kind}`)}</p>
        </div>
        <div>
          <label htmlFor={valueId} className={LABEL}>
            {t(`rules.exceptions.valueLabel.${kind}`)}
          </label>
          <input
            id={valueId}
            type="text"
            value={value}
            maxLength={EXCEPTION_VALUE_MAX}
            spellCheck={false}
            autoComplete="off"
            autoCapitalize="off"
            autoCorrect="off"
            aria-invalid={valueInvalid}
            aria-describedby={valueInvalid ? problemId : undefined}
            onChange={(e) => {
              setValue(e.target.value);
            }}
            className={joinClasses("qvn-mono", inputLook(valueInvalid))}
          />
        </div>
        <TextField
          label={t("rules.exceptions.reasonLabel")}
          value={reason}
          maxLength={EXCEPTION_REASON_MAX}
          placeholder={t("rules.exceptions.reasonPlaceholder")}
          onChange={(e) => {
            setReason(e.target.value);
          }}
        />
        <DateField
          label={t("rules.exceptions.expiresLabel")}
          lang={lang}
          value={expiry}
          invalid={shownProblem === "expiry"}
          describedBy={shownProblem === "expiry" ? problemId : undefined}
          onChange={(date, valid) => {
            setExpiry(date);
            setExpiryUnreadable(!valid);
          }}
        />
        {shownProblem !== null && (
          <p id={problemId} role="alert" className="text-xs text-critical">
            {t(`rules.exceptions.problem.${shownProblem}`)}
          </p>
        )}
        <Button type="submit" variant="primary" icon={Plus} loading={busy} disabled={busy}>
          {t("rules.exceptions.add")}
        </Button>
      </form>
    </Card>
  );
}
