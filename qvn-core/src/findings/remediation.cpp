/*
 * Holds fixed remediation advice. Each table row has a category key, an English and a Dutch title,
 * and English and Dutch step lists. Three more steps apply to every finding, in both languages.
 * All data sits in constexpr arrays, so the returned spans and references point at static storage
 * and stay valid for the life of the program. remediation_for_category finds a row by exact key
 * and falls back to the last row, generic. In every row the two step arrays have the same length,
 * and step i of one is the translation of step i of the other.
 */
#include "qvn/remediation.hpp"

#include <iterator>

namespace qvn {
namespace {

// Steps of each row, English and Dutch in the same order.
constexpr std::string_view k_api_key_en[] = {
    "Revoke the key in the provider's dashboard.",
    "Create a new key with the minimum scope needed.",
    "Update applications and CI secrets that use it.",
    "Review the provider's usage / billing logs for unexpected activity.",
};
// Four steps, one for one with k_api_key_en. Both are used by the api-key row.
constexpr std::string_view k_api_key_nl[] = {
    "Trek de key in via het dashboard van de provider.",
    "Maak een nieuwe key met minimaal benodigde rechten.",
    "Werk applicaties en CI-secrets bij die de key gebruiken.",
    "Controleer gebruiks- en factuurlogs van de provider op onverwachte activiteit.",
};
// Steps of the aws row, four in each language.
constexpr std::string_view k_aws_en[] = {
    "In IAM, deactivate and then delete the access key.",
    "Create a new key (prefer short-lived credentials via IAM Identity Center / roles).",
    "Check CloudTrail for API calls made with the old key.",
    "Look for unexpected resources (EC2, Lambda, IAM users) in all regions.",
};
// Dutch of the four aws steps, in the same order.
constexpr std::string_view k_aws_nl[] = {
    "Deactiveer en verwijder de access key in IAM.",
    "Maak een nieuwe key (bij voorkeur kortlevende credentials via IAM Identity Center / rollen).",
    "Controleer CloudTrail op API-calls met de oude key.",
    "Zoek in alle regio's naar onverwachte resources (EC2, Lambda, IAM-users).",
};
// Steps of the azure row, three in each language.
constexpr std::string_view k_azure_en[] = {
    "Regenerate the storage account key / delete the client secret or SAS policy.",
    "Update dependent services and Key Vault entries.",
    "Review Azure Activity Log and sign-in logs.",
};
// Dutch of the three azure steps, in the same order.
constexpr std::string_view k_azure_nl[] = {
    "Genereer de storage account key opnieuw / verwijder het client secret of SAS-beleid.",
    "Werk afhankelijke services en Key Vault-items bij.",
    "Controleer het Azure Activity Log en de sign-in logs.",
};
// Steps of the gcp row, three in each language.
constexpr std::string_view k_gcp_en[] = {
    "Disable and delete the service account key or reset the OAuth client secret.",
    "Prefer workload identity federation over key files.",
    "Review Cloud Audit Logs for the service account.",
};
// Dutch of the three gcp steps, in the same order.
constexpr std::string_view k_gcp_nl[] = {
    "Schakel de service-account-key uit en verwijder hem, of reset het OAuth client secret.",
    "Gebruik bij voorkeur workload identity federation in plaats van key-bestanden.",
    "Controleer de Cloud Audit Logs van het service account.",
};
// Steps of the github row, three in each language.
constexpr std::string_view k_github_en[] = {
    "Revoke the token under Settings → Developer settings (or the app installation).",
    "Create a fine-grained token with minimal repository access if still needed.",
    "Check the security log and audit log for activity with the token.",
};
// Dutch of the three github steps, in the same order.
constexpr std::string_view k_github_nl[] = {
    "Trek het token in via Settings → Developer settings (of de app-installatie).",
    "Maak zo nodig een fine-grained token met minimale repository-toegang.",
    "Controleer security log en audit log op activiteit met het token.",
};
// Steps of the package-registry row, three in each language.
constexpr std::string_view k_package_registry_en[] = {
    "Revoke the token in the registry account (npm, PyPI, Docker Hub, NuGet, RubyGems).",
    "Check recently published versions of your packages for tampering.",
    "Enable 2FA / trusted publishing for releases.",
};
// Dutch of the three package-registry steps, in the same order.
constexpr std::string_view k_package_registry_nl[] = {
    "Trek het token in bij het registry-account (npm, PyPI, Docker Hub, NuGet, RubyGems).",
    "Controleer recent gepubliceerde versies van je pakketten op manipulatie.",
    "Zet 2FA / trusted publishing aan voor releases.",
};
// Steps of the database row, four in each language.
constexpr std::string_view k_database_en[] = {
    "Change the password of the database user (and every place it is configured).",
    "Check whether the database is reachable from the internet; restrict network access.",
    "Review database access logs for unknown clients.",
    "If the data contains personal data, assess whether this is a reportable data breach.",
};
// The last step is written as two adjacent literals, which the compiler joins into one string, so
// the array still has four steps like its English pair.
constexpr std::string_view k_database_nl[] = {
    "Wijzig het wachtwoord van de databasegebruiker (en overal waar het is geconfigureerd).",
    "Controleer of de database vanaf internet bereikbaar is; beperk netwerktoegang.",
    "Controleer toegangslogs van de database op onbekende clients.",
    "Bevat de database persoonsgegevens, beoordeel dan of er sprake is van een meldplichtig "
    "datalek.",
};
// Steps of the password row, three in each language.
constexpr std::string_view k_password_en[] = {
    "Change the password on the affected system and anywhere it was reused.",
    "Enable multi-factor authentication where possible.",
    "Review recent logins.",
};
// Dutch of the three password steps, in the same order.
constexpr std::string_view k_password_nl[] = {
    "Wijzig het wachtwoord op het betreffende systeem en overal waar het hergebruikt is.",
    "Zet waar mogelijk multi-factor-authenticatie aan.",
    "Controleer recente logins.",
};
// Steps of the ssh row, three in each language.
constexpr std::string_view k_ssh_en[] = {
    "Change the SSH password or disable password authentication.",
    "Prefer key-based authentication with a passphrase.",
    "Review auth logs (e.g. /var/log/auth.log) for logins.",
};
// Dutch of the three ssh steps, in the same order.
constexpr std::string_view k_ssh_nl[] = {
    "Wijzig het SSH-wachtwoord of schakel wachtwoordauthenticatie uit.",
    "Gebruik bij voorkeur sleutel-authenticatie met passphrase.",
    "Controleer auth-logs (bijv. /var/log/auth.log) op logins.",
};
// Steps of the private-key row. The second step spans two adjacent literals that join into one
// string, so the array has four steps.
constexpr std::string_view k_private_key_en[] = {
    "Generate a new key pair.",
    "Remove the old public key everywhere it is trusted (authorized_keys, Git hosting, servers, "
    "VPN peers).",
    "Revoke the certificate if the key belonged to a TLS certificate.",
    "Review logins / connections that used the old key.",
};
// Four steps, matching k_private_key_en; the second is again two joined literals.
constexpr std::string_view k_private_key_nl[] = {
    "Genereer een nieuw sleutelpaar.",
    "Verwijder de oude publieke sleutel overal waar die vertrouwd wordt (authorized_keys, "
    "Git-hosting, servers, VPN-peers).",
    "Trek het certificaat in als de sleutel bij een TLS-certificaat hoorde.",
    "Controleer logins / verbindingen met de oude sleutel.",
};
// Steps of the kubernetes row, three in each language.
constexpr std::string_view k_kubernetes_en[] = {
    "Revoke the client certificate or service account token.",
    "Issue a new kubeconfig with least privilege.",
    "Review the API server audit log.",
};
// Dutch of the three kubernetes steps, in the same order.
constexpr std::string_view k_kubernetes_nl[] = {
    "Trek het clientcertificaat of service-account-token in.",
    "Geef een nieuwe kubeconfig uit met minimale rechten.",
    "Controleer de audit log van de API-server.",
};
// Steps of the seed-phrase row, three in each language.
constexpr std::string_view k_seed_phrase_en[] = {
    "Treat the wallet as compromised: create a new wallet with a new seed phrase offline.",
    "Transfer all funds immediately.",
    "Never type a seed phrase into an AI tool.",
};
// The first step is two joined literals, so the array has three steps like its English pair.
constexpr std::string_view k_seed_phrase_nl[] = {
    "Beschouw de wallet als gecompromitteerd: maak offline een nieuwe wallet met een nieuwe seed "
    "phrase.",
    "Verplaats alle tegoeden direct.",
    "Typ nooit een seed phrase in een AI-tool.",
};
// Steps of the recovery-codes row, two in each language.
constexpr std::string_view k_recovery_codes_en[] = {
    "Regenerate the 2FA recovery codes (this invalidates the old ones).",
    "Review account sessions and sign out other devices.",
};
// Dutch of the two recovery-codes steps, in the same order.
constexpr std::string_view k_recovery_codes_nl[] = {
    "Genereer nieuwe 2FA-herstelcodes (de oude worden daarmee ongeldig).",
    "Controleer actieve sessies en log andere apparaten uit.",
};
// Steps of the session-token row, three in each language.
constexpr std::string_view k_session_token_en[] = {
    "Sign out / revoke the session or token at the issuer.",
    "If it is a JWT signed by your service, rotate the signing key when it may have leaked too.",
    "Check for activity with the token until its expiry time.",
};
// The second step is two joined literals, so the count stays at three.
constexpr std::string_view k_session_token_nl[] = {
    "Log uit / trek de sessie of het token in bij de uitgever.",
    "Is het een JWT van je eigen service, roteer dan ook de signing key als die mogelijk is "
    "gelekt.",
    "Controleer activiteit met het token tot de vervaltijd.",
};
// Steps of the oauth row, three in each language.
constexpr std::string_view k_oauth_en[] = {
    "Reset the client secret / revoke the refresh token at the identity provider.",
    "Update the applications that use it.",
    "Review granted consents and token usage.",
};
// Dutch of the three oauth steps, in the same order.
constexpr std::string_view k_oauth_nl[] = {
    "Reset het client secret / trek het refresh token in bij de identity provider.",
    "Werk de applicaties bij die het gebruiken.",
    "Controleer verleende toestemmingen en tokengebruik.",
};
// Steps of the framework-secret row, three in each language.
constexpr std::string_view k_framework_secret_en[] = {
    "Generate a new key (e.g. `php artisan key:generate`, a new Django SECRET_KEY).",
    "Plan for side effects: existing sessions, signed URLs and encrypted values become invalid.",
    "Check whether the secret was ever committed to Git.",
};
// The second step is two joined literals, so the count stays at three.
constexpr std::string_view k_framework_secret_nl[] = {
    "Genereer een nieuwe sleutel (bijv. `php artisan key:generate`, een nieuwe Django SECRET_KEY).",
    "Houd rekening met bijwerkingen: bestaande sessies, signed URL's en versleutelde waarden "
    "worden ongeldig.",
    "Controleer of het geheim ooit in Git is gecommit.",
};
// Steps of the webhook row, two in each language.
constexpr std::string_view k_webhook_en[] = {
    "Delete the webhook / incoming integration and create a new one.",
    "Update the systems that post to it.",
};
// Dutch of the two webhook steps, in the same order.
constexpr std::string_view k_webhook_nl[] = {
    "Verwijder de webhook / integratie en maak een nieuwe aan.",
    "Werk de systemen bij die erheen posten.",
};
// Steps of the financial row, three in each language. The masking code tests the same "financial"
// category text.
constexpr std::string_view k_financial_en[] = {
    "If this is a real card number: contact the card issuer.",
    "Payment card data must not be stored outside PCI-DSS scope; remove local copies.",
    "Follow your organization's incident response process.",
};
// The second step is two joined literals, so the count stays at three.
constexpr std::string_view k_financial_nl[] = {
    "Is dit een echt kaartnummer: neem contact op met de kaartuitgever.",
    "Betaalkaartgegevens mogen niet buiten PCI-DSS-scope worden opgeslagen; verwijder lokale "
    "kopieën.",
    "Volg het incidentresponsproces van je organisatie.",
};
// Steps of the personal-data row, three in each language.
constexpr std::string_view k_personal_data_en[] = {
    "Determine whose data it is and whether processing by an AI provider was allowed (GDPR).",
    "Involve your privacy officer / DPO; a data breach may be reportable within 72 hours.",
    "Remove local copies that are no longer needed.",
};
// Dutch of the three personal-data steps, in the same order.
constexpr std::string_view k_personal_data_nl[] = {
    "Bepaal van wie de gegevens zijn en of verwerking door een AI-provider was toegestaan (AVG).",
    "Betrek je privacy officer / FG; een datalek kan binnen 72 uur meldplichtig zijn.",
    "Verwijder lokale kopieën die niet meer nodig zijn.",
};
// Steps of the infrastructure row, two in each language.
constexpr std::string_view k_infrastructure_en[] = {
    "Internal addresses are not credentials, but they help attackers map your network.",
    "Check whether the conversation also contained credentials for these systems.",
};
// The first step is two joined literals, so the array has two steps like its English pair.
constexpr std::string_view k_infrastructure_nl[] = {
    "Interne adressen zijn geen credentials, maar helpen aanvallers je netwerk in kaart te "
    "brengen.",
    "Controleer of het gesprek ook credentials voor deze systemen bevatte.",
};
// Steps of the confidential row, two in each language.
constexpr std::string_view k_confidential_en[] = {
    "Check whether sharing this with an AI provider was allowed by policy or contract.",
    "Inform the information owner if required.",
};
// Dutch of the two confidential steps, in the same order.
constexpr std::string_view k_confidential_nl[] = {
    "Controleer of delen met een AI-provider was toegestaan volgens beleid of contract.",
    "Informeer zo nodig de eigenaar van de informatie.",
};
// Steps of the generic row, two in each language. This row is also the fallback for unknown keys,
// so its steps suit any category.
constexpr std::string_view k_generic_en[] = {
    "Open the location and decide whether the value is a real secret.",
    "If it is: rotate it at its issuer. If not: mark it as a false positive.",
};
// Dutch of the two generic steps, in the same order.
constexpr std::string_view k_generic_nl[] = {
    "Open de locatie en beoordeel of de waarde een echt geheim is.",
    "Zo ja: roteer hem bij de uitgever. Zo nee: markeer als false positive.",
};

// Row order matters only for the fallback: generic must stay last, because
// remediation_for_category returns the final row for any unknown key. Keys are matched exactly, so
// "API-key" or "api_key" would get the generic row.
constexpr RemediationAdvice kTable[] = {
    {"api-key", "Revoke and replace the API key", "Trek de API-key in en vervang hem", k_api_key_en,
     k_api_key_nl},
    {"aws", "Deactivate the AWS access key", "Deactiveer de AWS access key", k_aws_en, k_aws_nl},
    {"azure", "Rotate the Azure credential", "Roteer de Azure-credential", k_azure_en, k_azure_nl},
    {"gcp", "Disable the Google Cloud credential", "Schakel de Google Cloud-credential uit",
     k_gcp_en, k_gcp_nl},
    {"github", "Revoke the GitHub token", "Trek het GitHub-token in", k_github_en, k_github_nl},
    {"package-registry", "Revoke the registry token", "Trek het registry-token in",
     k_package_registry_en, k_package_registry_nl},
    {"database", "Change the database password", "Wijzig het databasewachtwoord", k_database_en,
     k_database_nl},
    {"password", "Change the password", "Wijzig het wachtwoord", k_password_en, k_password_nl},
    {"ssh", "Replace SSH credentials", "Vervang de SSH-credentials", k_ssh_en, k_ssh_nl},
    {"private-key", "Replace the key pair", "Vervang het sleutelpaar", k_private_key_en,
     k_private_key_nl},
    {"kubernetes", "Rotate the cluster credential", "Roteer de cluster-credential", k_kubernetes_en,
     k_kubernetes_nl},
    {"seed-phrase", "Move the funds to a new wallet",
     "Verplaats de tegoeden naar een nieuwe wallet", k_seed_phrase_en, k_seed_phrase_nl},
    {"recovery-codes", "Regenerate the recovery codes", "Genereer nieuwe herstelcodes",
     k_recovery_codes_en, k_recovery_codes_nl},
    {"session-token", "Invalidate the session / token", "Maak de sessie / het token ongeldig",
     k_session_token_en, k_session_token_nl},
    {"oauth", "Reset the OAuth credential", "Reset de OAuth-credential", k_oauth_en, k_oauth_nl},
    {"framework-secret", "Rotate the application secret", "Roteer het applicatiegeheim",
     k_framework_secret_en, k_framework_secret_nl},
    {"webhook", "Regenerate the webhook URL", "Genereer een nieuwe webhook-URL", k_webhook_en,
     k_webhook_nl},
    {"financial", "Handle payment data", "Behandel betaalgegevens", k_financial_en, k_financial_nl},
    {"personal-data", "Assess the personal data exposure",
     "Beoordeel de blootstelling van persoonsgegevens", k_personal_data_en, k_personal_data_nl},
    {"infrastructure", "Review infrastructure exposure",
     "Beoordeel blootstelling van infrastructuur", k_infrastructure_en, k_infrastructure_nl},
    {"confidential", "Handle confidential information", "Behandel vertrouwelijke informatie",
     k_confidential_en, k_confidential_nl},
    {"generic", "Verify and rotate if real", "Controleer en roteer indien echt", k_generic_en,
     k_generic_nl},
};

// Adding or removing a row fails to compile until this count changes too, which guards the
// fallback index.
static_assert(std::size(kTable) == 22);

}  // namespace

// The span covers all 22 rows in table order and refers to static data.
std::span<const RemediationAdvice> remediation_table() { return kTable; }

const RemediationAdvice& remediation_for_category(std::string_view key) {
  // A linear scan of 22 rows with exact, case-sensitive comparison; the first row with the key
  // wins.
  for (const RemediationAdvice& row : kTable) {
    if (row.key == key) return row;
  }
  // Any unknown key, the empty string included, gets the generic row rather than an error.
  return kTable[std::size(kTable) - 1];
}

namespace {

// Steps shown for every category, in English. Each of the three is built from joined literals. The
// order matters: revoking comes before editing the local transcript.
constexpr std::string_view kAlwaysStepsEn[] = {
    "Deleting or editing the local transcript does NOT revoke the credential: it was already "
    "part of a conversation with the AI provider. Rotate or revoke it first.",
    "After rotating, edit or delete the transcript locally (close the agent session first and "
    "make a backup), or lower Claude Code's cleanupPeriodDays so old transcripts are removed "
    "sooner.",
    "Keep secrets out of future sessions: use environment variables or a secret manager, and "
    "deny reads of .env files in the agent's permission settings.",
};
// Dutch of the three always-shown steps, in the same order. Each entry is again joined from
// adjacent literals.
constexpr std::string_view kAlwaysStepsNl[] = {
    "Het lokale transcript verwijderen of aanpassen trekt de credential NIET in: die is al "
    "onderdeel geweest van een gesprek met de AI-provider. Roteer of trek hem eerst in.",
    "Pas daarna het transcript lokaal aan of verwijder het (sluit eerst de agent-sessie en maak "
    "een backup), of verlaag cleanupPeriodDays van Claude Code zodat oude transcripts sneller "
    "verdwijnen.",
    "Houd secrets uit toekomstige sessies: gebruik environment variables of een secret manager "
    "en blokkeer het lezen van .env-bestanden in de permissie-instellingen van de agent.",
};

}  // namespace

// Both spans refer to static three-step arrays and stay valid for the life of the program.
std::span<const std::string_view> remediation_always_steps_en() { return kAlwaysStepsEn; }
std::span<const std::string_view> remediation_always_steps_nl() { return kAlwaysStepsNl; }

}  // namespace qvn
